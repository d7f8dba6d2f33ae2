"""Rewrites a PP-OCRv4 model (PP-LCNetV3 blocks) into a form ONNX Runtime runs
in about 0.7 of the time, with the same outputs (differences about 1e-5).

Each block of the exported models is a convolution, a learnable affine step
(Mul and Add by scalars), a hard swish spelled as four element-wise nodes and
another affine step. None of those nodes runs in ONNX Runtime's blocked
(NCHWc) layout, so every block converts its tensor out of that layout and
back, and the element-wise passes and conversions take half of each model's
time. Here:

- an affine step right after a convolution goes into its weights and bias;
- the hard swish x * clip(x + 3, 0, 6) / 6 becomes x * clip(x / 6 + 1/2, 0, 1),
  the second factor a per-channel 1x1 convolution with a clip, which the
  runtime fuses and keeps in its layout, as it keeps the product of two
  tensors;
- an affine step whose every reader is a convolution goes into those
  convolutions' weights, and its offset into their bias where they pad
  nothing; before a padding convolution the offset stays, as a per-channel
  1x1 convolution, since folding it would change the border's sums.

Usage: ocr_model_fuse.py IN.onnx OUT.onnx
"""
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper


class Graph:
    def __init__(self, model):
        self.model = model
        self.graph = model.graph
        self.values = {}
        for node in self.graph.node:
            if node.op_type == "Constant":
                for attr in node.attribute:
                    if attr.name == "value":
                        self.values[node.output[0]] = numpy_helper.to_array(attr.t)
        for init in self.graph.initializer:
            self.values[init.name] = numpy_helper.to_array(init)
        self.outputs = {o.name for o in self.graph.output}
        self.added = []

    def scalar(self, name):
        value = self.values.get(name)
        if value is None or value.size != 1:
            return None
        return float(value.reshape(-1)[0])

    def constant(self, name, array):
        array = np.asarray(array, dtype=np.float32)
        self.added.append(helper.make_node("Constant", [], [name], value=numpy_helper.from_array(array, name)))
        self.values[name] = array
        return name

    def readers(self):
        out = {}
        for node in self.graph.node:
            for name in node.input:
                out.setdefault(name, []).append(node)
        return out

    def replace_nodes(self, nodes):
        del self.graph.node[:]
        self.graph.node.extend(nodes)

    def finish(self):
        nodes = self.added + list(self.graph.node)
        used = {o.name for o in self.graph.output}
        for node in nodes:
            used.update(node.input)
        self.replace_nodes([n for n in nodes if not (n.op_type == "Constant" and n.output[0] not in used)])


def other_input(node, name):
    return node.input[1] if node.input[0] == name else node.input[0]


def scaled_by(g, node, name):
    """The scalar `node` (a Mul or Add of two inputs) applies to `name`, or None."""
    if len(node.input) != 2 or name not in node.input:
        return None
    return g.scalar(other_input(node, name))


def affine_after(g, readers, name):
    """The Mul by a and the Add of b that read `name` alone (b None without the Add)."""
    after = readers.get(name, [])
    if len(after) != 1 or after[0].op_type != "Mul" or name in g.outputs:
        return None
    mul = after[0]
    a = scaled_by(g, mul, name)
    if a is None:
        return None
    after = readers.get(mul.output[0], [])
    if len(after) == 1 and after[0].op_type == "Add" and mul.output[0] not in g.outputs:
        b = scaled_by(g, after[0], mul.output[0])
        if b is not None and after[0].output[0] not in g.outputs:
            return mul, a, after[0], b
    if mul.output[0] in g.outputs:
        return None
    return mul, a, None, None


def conv_weights(g, conv):
    weights = g.values.get(conv.input[1]) if len(conv.input) > 1 else None
    if weights is None:
        return None, None
    bias = g.values.get(conv.input[2]) if len(conv.input) > 2 else np.zeros(weights.shape[0], np.float32)
    return weights, bias


def pads_nothing(conv):
    for attr in conv.attribute:
        if attr.name == "pads" and any(attr.ints):
            return False
        if attr.name == "auto_pad" and attr.s not in (b"", b"NOTSET", b"VALID"):
            return False
    return True


def group_of(conv):
    return next((attr.i for attr in conv.attribute if attr.name == "group"), 1)


def fold_affine_into_producer(g):
    readers = g.readers()
    gone, renamed, count = set(), {}, 0
    for conv in list(g.graph.node):
        if conv.op_type != "Conv":
            continue
        weights, bias = conv_weights(g, conv)
        found = affine_after(g, readers, conv.output[0])
        if weights is None or found is None:
            continue
        mul, a, add, b = found
        last = add if add is not None else mul
        new_w = g.constant(conv.output[0] + "_fused_w", weights * a)
        new_b = g.constant(conv.output[0] + "_fused_b", bias * a + (b or 0.0))
        conv.input[:] = [conv.input[0], new_w, new_b]
        gone.update({id(mul), id(last)})
        renamed[last.output[0]] = conv.output[0]
        count += 1
    nodes = [n for n in g.graph.node if id(n) not in gone]
    for node in nodes:
        for i, name in enumerate(node.input):
            while name in renamed:
                name = renamed[name]
            node.input[i] = name
    g.replace_nodes(nodes)
    return count


def clip_bounds(g, clip):
    if len(clip.input) == 3:
        return g.scalar(clip.input[1]), g.scalar(clip.input[2])
    if len(clip.input) == 1:
        bounds = {attr.name: attr.f for attr in clip.attribute}
        return bounds.get("min"), bounds.get("max")
    return None, None


def rewrite_hard_swish(g):
    readers = g.readers()
    channels = {}
    for node in g.graph.node:
        if node.op_type == "Conv" and node.input[1] in g.values:
            channels[node.output[0]] = g.values[node.input[1]].shape[0]
    # Clip takes its bounds as attributes before opset 11, as inputs from it.
    attribute_bounds = next(o.version for o in g.model.opset_import if o.domain in ("", "ai.onnx")) < 11
    zero = one = None
    gone, count = set(), 0
    for add in list(g.graph.node):
        if add.op_type != "Add" or len(add.input) != 2:
            continue
        x = next((name for name in add.input if name not in g.values and g.scalar(other_input(add, name)) == 3.0), None)
        if x is None or x not in channels:
            continue
        after = readers.get(add.output[0], [])
        if len(after) != 1 or after[0].op_type != "Clip" or clip_bounds(g, after[0]) != (0.0, 6.0):
            continue
        clip = after[0]
        after = readers.get(clip.output[0], [])
        if len(after) != 1 or after[0].op_type != "Mul" or other_input(after[0], clip.output[0]) != x:
            continue
        mul = after[0]
        after = readers.get(mul.output[0], [])
        if len(after) != 1 or after[0].op_type != "Div" or after[0].input[0] != mul.output[0]:
            continue
        div = after[0]
        if g.scalar(div.input[1]) != 6.0:
            continue
        ch = channels[x]
        out = div.output[0]
        w = g.constant(out + "_gate_w", np.full((ch, 1, 1, 1), 1.0 / 6.0))
        b = g.constant(out + "_gate_b", np.full((ch,), 0.5))
        gate = helper.make_node("Conv", [x, w, b], [out + "_gate_in"], kernel_shape=[1, 1], group=ch)
        if attribute_bounds:
            bound = helper.make_node("Clip", [out + "_gate_in"], [out + "_gate"], min=0.0, max=1.0)
        else:
            if zero is None:
                zero, one = g.constant("fused_zero", np.array(0.0)), g.constant("fused_one", np.array(1.0))
            bound = helper.make_node("Clip", [out + "_gate_in", zero, one], [out + "_gate"])
        product = helper.make_node("Mul", [x, out + "_gate"], [out])
        at = list(g.graph.node).index(add)
        for node in reversed((gate, bound, product)):
            g.graph.node.insert(at, node)
        gone.update({id(add), id(clip), id(mul), id(div)})
        count += 1
    g.replace_nodes([n for n in g.graph.node if id(n) not in gone])
    return count


def fold_affine_into_readers(g):
    readers = g.readers()
    gone, count = set(), 0
    for mul in list(g.graph.node):
        if mul.op_type != "Mul" or len(mul.input) != 2:
            continue
        inputs = [name for name in mul.input if g.scalar(name) is None]
        if len(inputs) != 1:
            continue
        x = inputs[0]
        a = g.scalar(other_input(mul, x))
        if not a or mul.output[0] in g.outputs:
            continue
        last, b = mul, None
        after = readers.get(mul.output[0], [])
        if len(after) == 1 and after[0].op_type == "Add" and after[0].output[0] not in g.outputs:
            b = scaled_by(g, after[0], mul.output[0])
            if b is not None:
                last = after[0]
                after = readers.get(last.output[0], [])
        if not after or any(n.op_type != "Conv" or n.input[0] != last.output[0] or n.input[1] not in g.values
                            for n in after):
            continue
        source = x
        shift = b is not None and not all(pads_nothing(n) for n in after)
        if shift:
            cin = g.values[after[0].input[1]].shape[1] * group_of(after[0])
            w = g.constant(last.output[0] + "_shift_w", np.ones((cin, 1, 1, 1)))
            s = g.constant(last.output[0] + "_shift_b", np.full((cin,), b / a))
            source = last.output[0] + "_shifted"
            g.graph.node.insert(list(g.graph.node).index(mul),
                                helper.make_node("Conv", [x, w, s], [source], kernel_shape=[1, 1], group=cin))
        for conv in after:
            weights, bias = conv_weights(g, conv)
            if b is not None and not shift:
                bias = bias + b * weights.reshape(weights.shape[0], -1).sum(axis=1)
            key = conv.output[0]
            conv.input[:] = [source, g.constant(key + "_in_w", weights * a), g.constant(key + "_in_b", bias)]
        gone.update({id(mul), id(last)})
        count += 1
    g.replace_nodes([n for n in g.graph.node if id(n) not in gone])
    return count


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    g = Graph(onnx.load(sys.argv[1]))
    produced = fold_affine_into_producer(g)
    swishes = rewrite_hard_swish(g)
    read = fold_affine_into_readers(g)
    if produced == 0 or swishes == 0:
        raise SystemExit("no PP-LCNetV3 blocks found: not the model this rewrite is for")
    g.finish()
    onnx.checker.check_model(g.model)
    onnx.save(g.model, sys.argv[2])
    print(f"fused {produced} affine steps into convolutions, {swishes} hard swishes, "
          f"{read} affine steps into their readers", file=sys.stderr)


if __name__ == "__main__":
    main()
