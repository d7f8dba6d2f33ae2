"""Folds the detection model's per-layer scalar affines into its convolutions
and its hard-swish patterns into single HardSwish nodes, which OpenCV 4.6 runs
fused with the convolution before them; the output stays the same up to
float rounding.

Three rewrites, each only where the intermediate value has no other reader:
  Conv -> Mul(a) -> Add(b)             Conv with weights a*W and bias a*B + b
  x -> Add(3) -> Clip(0, 6) -> Mul(x) -> Div(6)        HardSwish(x)
  Mul(c) -> Add(d) -> unpadded Conv    Conv with weights c*W and bias B + d*sum(W)
A Mul/Add pair before a padded convolution (its zero padding would no longer
be zero) becomes one BatchNormalization node, a single pass.

Usage: ocr_model_fuse.py IN.onnx OUT.onnx
"""
import sys
from collections import defaultdict

import numpy as np
import onnx
from onnx import helper, numpy_helper


class Graph:
    def __init__(self, model):
        self.model = model
        self.g = model.graph
        self.values = {}
        for node in self.g.node:
            if node.op_type == "Constant":
                for attr in node.attribute:
                    if attr.name == "value":
                        self.values[node.output[0]] = numpy_helper.to_array(attr.t)
        for init in self.g.initializer:
            self.values[init.name] = numpy_helper.to_array(init)
        self.outputs = {o.name for o in self.g.output}
        self.index()

    def index(self):
        self.readers = defaultdict(list)
        self.maker = {}
        for node in self.g.node:
            for name in node.input:
                self.readers[name].append(node)
            for name in node.output:
                self.maker[name] = node

    def scalar(self, name):
        v = self.values.get(name)
        if v is None or v.size != 1:
            return None
        return float(v.reshape(-1)[0])

    def sole_reader(self, name):
        if name in self.outputs:
            return None
        r = self.readers.get(name, [])
        return r[0] if len(r) == 1 else None

    def scalar_operand(self, node):
        """(other input, scalar) of a binary node with one scalar constant."""
        if len(node.input) != 2:
            return None, None
        a, b = node.input
        if self.scalar(b) is not None and a not in self.values:
            return a, self.scalar(b)
        if node.op_type in ("Mul", "Add") and self.scalar(a) is not None and b not in self.values:
            return b, self.scalar(a)
        return None, None

    def set_value(self, name, array):
        self.values[name] = array
        tensor = numpy_helper.from_array(array.astype(np.float32), name)
        for init in self.g.initializer:
            if init.name == name:
                init.CopyFrom(tensor)
                return
        for node in self.g.node:
            if node.op_type == "Constant" and node.output[0] == name:
                del node.attribute[:]
                node.attribute.extend([helper.make_attribute("value", tensor)])
                return
        self.g.initializer.append(tensor)

    def conv_bias(self, conv):
        if len(conv.input) > 2:
            return conv.input[2]
        name = conv.output[0] + ".folded_bias"
        out_channels = self.values[conv.input[1]].shape[0]
        self.set_value(name, np.zeros(out_channels, np.float32))
        conv.input.append(name)
        return name

    def private_weights(self, conv):
        """The conv's weights and bias, copied when another node reads them too."""
        for slot in (1, 2):
            if slot >= len(conv.input):
                continue
            name = conv.input[slot]
            if len(self.readers[name]) > 1:
                copy = name + "." + conv.output[0]
                self.set_value(copy, self.values[name].copy())
                conv.input[slot] = copy
        self.index()


def bypass(graph, node, replacement):
    """Readers of node's output read `replacement` instead."""
    out = node.output[0]
    for reader in graph.readers[out]:
        for i, name in enumerate(reader.input):
            if name == out:
                reader.input[i] = replacement
    for o in graph.g.output:
        if o.name == out:
            raise ValueError("cannot bypass a graph output")


def fold_affine_into_conv(graph):
    """Conv -> Mul(a) / Add(b) with the conv's output read only there."""
    done = 0
    for node in list(graph.g.node):
        if node.op_type not in ("Mul", "Add"):
            continue
        x, k = graph.scalar_operand(node)
        if x is None or node.op_type == "Add" and x != node.input[0] and x != node.input[1]:
            continue
        conv = graph.maker.get(x)
        if conv is None or conv.op_type != "Conv" or graph.sole_reader(x) is not node:
            continue
        if node.output[0] in graph.outputs:
            continue
        graph.private_weights(conv)
        bias = graph.conv_bias(conv)
        w, b = graph.values[conv.input[1]], graph.values[bias]
        if node.op_type == "Mul":
            graph.set_value(conv.input[1], w * k)
            graph.set_value(bias, b * k)
        else:
            graph.set_value(bias, b + k)
        bypass(graph, node, x)
        graph.g.node.remove(node)
        graph.index()
        done += 1
    return done


def fuse_hardswish(graph):
    done = 0
    for add in list(graph.g.node):
        if add.op_type != "Add":
            continue
        x, k = graph.scalar_operand(add)
        if x is None or k != 3.0:
            continue
        clip = graph.sole_reader(add.output[0])
        if clip is None or clip.op_type != "Clip" or len(clip.input) != 1:
            continue
        bounds = {a.name: helper.get_attribute_value(a) for a in clip.attribute}
        if bounds.get("min") != 0.0 or bounds.get("max") != 6.0:
            continue
        mul = graph.sole_reader(clip.output[0])
        if mul is None or mul.op_type != "Mul" or sorted(mul.input) != sorted([x, clip.output[0]]):
            continue
        div = graph.sole_reader(mul.output[0])
        if div is None or div.op_type != "Div" or div.input[0] != mul.output[0] or graph.scalar(div.input[1]) != 6.0:
            continue
        node = helper.make_node("HardSwish", [x], [div.output[0]], name=div.output[0] + ".hardswish")
        at = list(graph.g.node).index(add)
        for n in (add, clip, mul, div):
            graph.g.node.remove(n)
        graph.g.node.insert(at, node)
        graph.index()
        done += 1
    return done


def fold_affine_forward(graph):
    """Mul(c) -> Add(d) read only by convolutions: into unpadded ones exactly,
    else one BatchNormalization pass."""
    into_conv = as_norm = 0
    for mul in list(graph.g.node):
        if mul.op_type != "Mul":
            continue
        x, c = graph.scalar_operand(mul)
        if x is None:
            continue
        add = graph.sole_reader(mul.output[0])
        if add is None or add.op_type != "Add":
            continue
        y, d = graph.scalar_operand(add)
        if y != mul.output[0] or add.output[0] in graph.outputs:
            continue
        readers = graph.readers[add.output[0]]
        if not readers or any(r.op_type != "Conv" for r in readers):
            continue

        def unpadded(conv):
            pads = [helper.get_attribute_value(a) for a in conv.attribute if a.name == "pads"]
            auto = [helper.get_attribute_value(a) for a in conv.attribute if a.name == "auto_pad"]
            return (not pads or not any(pads[0])) and (not auto or auto[0] in (b"NOTSET", b"VALID"))

        if all(unpadded(r) for r in readers):
            for conv in readers:
                graph.private_weights(conv)
                bias = graph.conv_bias(conv)
                w, b = graph.values[conv.input[1]], graph.values[bias]
                graph.set_value(bias, b + d * w.reshape(w.shape[0], -1).sum(axis=1))
                graph.set_value(conv.input[1], w * c)
            bypass(graph, add, x)
            graph.g.node.remove(add)
            graph.g.node.remove(mul)
            into_conv += 1
        else:
            channels = graph.values[readers[0].input[1]].shape[1] * max(
                [helper.get_attribute_value(a) for a in readers[0].attribute if a.name == "group"] or [1]
            )
            eps = 1e-5
            base = add.output[0] + ".affine"
            names = [base + s for s in (".scale", ".bias", ".mean", ".var")]
            graph.set_value(names[0], np.full(channels, c, np.float32))
            graph.set_value(names[1], np.full(channels, d, np.float32))
            graph.set_value(names[2], np.zeros(channels, np.float32))
            graph.set_value(names[3], np.full(channels, 1.0 - eps, np.float32))
            node = helper.make_node("BatchNormalization", [x] + names, [add.output[0]], epsilon=eps)
            at = list(graph.g.node).index(mul)
            graph.g.node.remove(add)
            graph.g.node.remove(mul)
            graph.g.node.insert(at, node)
            as_norm += 1
        graph.index()
    return into_conv, as_norm


def drop_unused(graph):
    used = {name for node in graph.g.node for name in node.input} | graph.outputs
    keep = [n for n in graph.g.node if n.op_type != "Constant" or n.output[0] in used]
    del graph.g.node[:]
    graph.g.node.extend(keep)
    inits = [i for i in graph.g.initializer if i.name in used]
    del graph.g.initializer[:]
    graph.g.initializer.extend(inits)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    graph = Graph(onnx.load(sys.argv[1]))
    folded = 0
    while True:
        step = fold_affine_into_conv(graph)
        if not step:
            break
        folded += step
    swish = fuse_hardswish(graph)
    into_conv, as_norm = fold_affine_forward(graph)
    drop_unused(graph)
    onnx.save(graph.model, sys.argv[2])
    print(
        f"ocr-model: folded {folded} affines into convolutions, {swish} hard-swish patterns, "
        f"{into_conv} affines into the next convolution, {as_norm} into one pass"
    )


if __name__ == "__main__":
    main()
