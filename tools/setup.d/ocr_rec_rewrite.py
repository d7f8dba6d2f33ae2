"""Rewrites the PP-OCRv4 recognition model (SVTR-LCNet, CTC) into a form
OpenCV 4.6 reads and runs at any line width:
- the input is fixed at batch 1, height 48;
- reshapes that took their target from Shape nodes get constant targets
  (0 keeps a dimension, -1 infers the sequence length), so no Shape or Cast
  arithmetic is left;
- Squeeze becomes a Reshape with such a target, and ReduceMean over the last
  axis a MatMul with a column of 1/C: OpenCV fixes both to the shape they had
  when the net was read;
- an elementwise op with a per-channel constant on a [N, T, C] tensor runs
  between two transposes, on [N, C, T], where OpenCV broadcasts it;
- one-element constants become scalars.

Usage: ocr_rec_rewrite.py IN.onnx OUT.onnx
"""
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper, shape_inference

HEIGHT = 48


def constants(graph):
    values = {}
    for node in graph.node:
        if node.op_type == "Constant":
            for attr in node.attribute:
                if attr.name == "value":
                    values[node.output[0]] = numpy_helper.to_array(attr.t)
    for init in graph.initializer:
        values[init.name] = numpy_helper.to_array(init)
    return values


def add_constant(graph, name, array):
    graph.initializer.append(numpy_helper.from_array(array, name))
    return name


def fold_shape_reshapes(graph):
    producer = {out: node for node in graph.node for out in node.output}
    values = constants(graph)

    def from_shape(name):
        node = producer.get(name)
        if node is None:
            return False
        return node.op_type == "Shape" or any(from_shape(i) for i in node.input if i)

    def through_casts(name):
        node = producer.get(name)
        while node is not None and node.op_type == "Cast":
            if node.input[0] in values:
                return None, values[node.input[0]]
            node = producer.get(node.input[0])
        return node, values.get(name)

    count = 0
    for node in graph.node:
        if node.op_type != "Reshape" or not from_shape(node.input[1]):
            continue
        target = producer[node.input[1]]
        if target.op_type != "Concat":
            raise SystemExit(f"reshape {node.name} takes its shape from {target.op_type}")
        dims = []
        for part in target.input:
            src, value = through_casts(part)
            if value is not None:
                dims.extend(int(v) for v in np.asarray(value).reshape(-1))
                continue
            if src is None or src.op_type != "Slice":
                raise SystemExit(f"reshape {node.name}: cannot fold {part}")
            attrs = {a.name: helper.get_attribute_value(a) for a in src.attribute}
            n = attrs["ends"][0] - attrs["starts"][0]
            base, _ = through_casts(src.input[0])
            # The leading dimensions of the input's own shape are kept; a
            # single dimension taken from further on is the sequence length.
            leading = base is not None and base.op_type == "Shape" and attrs["starts"][0] == 0
            dims.extend([0 if leading else -1] * n)
        if dims.count(-1) > 1:
            raise SystemExit(f"reshape {node.name}: {dims} infers more than one dimension")
        node.input[1] = add_constant(graph, node.input[1] + "_folded", np.array(dims, dtype=np.int64))
        count += 1
    return count


def drop_unused(graph):
    needed = {out.name for out in graph.output}
    keep = []
    for node in reversed(list(graph.node)):
        if any(o in needed for o in node.output):
            keep.append(node)
            needed.update(i for i in node.input if i)
    keep.reverse()
    del graph.node[:]
    graph.node.extend(keep)
    inits = [i for i in graph.initializer if i.name in needed]
    del graph.initializer[:]
    graph.initializer.extend(inits)


def shapes_at(model, width):
    probe = onnx.ModelProto()
    probe.CopyFrom(model)
    probe.graph.input[0].type.tensor_type.shape.dim[3].dim_value = width
    inferred = shape_inference.infer_shapes(probe)
    out = {}
    for vi in list(inferred.graph.value_info) + list(inferred.graph.output) + list(inferred.graph.input):
        dims = vi.type.tensor_type.shape.dim
        out[vi.name] = [d.dim_value if d.HasField("dim_value") else None for d in dims]
    return out


def scalar_constants(graph):
    count = 0
    for node in graph.node:
        if node.op_type != "Constant":
            continue
        t = node.attribute[0].t
        a = numpy_helper.to_array(t)
        if a.size == 1 and a.ndim > 0:
            t.CopyFrom(numpy_helper.from_array(a.reshape(()), t.name))
            count += 1
    return count


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    model = onnx.load(sys.argv[1])
    graph = model.graph
    shape = graph.input[0].type.tensor_type.shape
    shape.dim[0].dim_value = 1
    shape.dim[2].dim_value = HEIGHT
    folded = fold_shape_reshapes(graph)
    drop_unused(graph)
    scalars = scalar_constants(graph)
    for node in graph.node:
        if node.op_type in ("Mul", "Add") and len(node.input) == 2:
            values = constants(graph)
            if node.input[0] in values and node.input[1] not in values:
                node.input[0], node.input[1] = node.input[1], node.input[0]

    narrow, wide = shapes_at(model, 320), shapes_at(model, 640)
    values = constants(graph)
    rewritten = []
    squeezes = means = channel_ops = 0
    for node in graph.node:
        if node.op_type == "Squeeze":
            a, b = narrow.get(node.output[0]), wide.get(node.output[0])
            if a is None or b is None or None in a or None in b:
                raise SystemExit(f"no shape for {node.output[0]}")
            target = [x if x == y else -1 for x, y in zip(a, b)]
            if target.count(-1) > 1:
                raise SystemExit(f"squeeze {node.name}: {target} infers more than one dimension")
            node.op_type = "Reshape"
            del node.attribute[:]
            node.input.append(add_constant(graph, node.output[0] + "_shape", np.array(target, dtype=np.int64)))
            squeezes += 1
        elif node.op_type == "ReduceMean":
            attrs = {a.name: helper.get_attribute_value(a) for a in node.attribute}
            dims = narrow[node.input[0]]
            if attrs.get("axes") not in ([-1], [len(dims) - 1]) or attrs.get("keepdims", 1) != 1:
                raise SystemExit(f"ReduceMean {node.name} is not over the last axis")
            c = dims[-1]
            del node.attribute[:]
            node.op_type = "MatMul"
            node.input.append(add_constant(graph, node.output[0] + "_mean", np.full((c, 1), 1.0 / c, np.float32)))
            means += 1
        elif node.op_type in ("Mul", "Add", "Sub", "Div") and len(node.input) == 2 and node.input[1] in values:
            a = values[node.input[1]]
            data = narrow.get(node.input[0])
            if a.size > 1 and a.size == a.shape[-1] and data is not None and len(data) == 3 and data[-1] == a.size:
                col = add_constant(graph, node.output[0] + "_col", a.reshape(-1, 1).astype(np.float32))
                t_in, t_out = node.output[0] + "_t", node.output[0] + "_tr"
                rewritten.append(helper.make_node("Transpose", [node.input[0]], [t_in], perm=[0, 2, 1]))
                rewritten.append(helper.make_node(node.op_type, [t_in, col], [t_out]))
                rewritten.append(helper.make_node("Transpose", [t_out], [node.output[0]], perm=[0, 2, 1]))
                channel_ops += 1
                continue
        rewritten.append(node)
    del graph.node[:]
    graph.node.extend(rewritten)
    drop_unused(graph)
    left = sorted({n.op_type for n in graph.node} & {"Shape", "Cast", "Squeeze", "ReduceMean"})
    if left:
        raise SystemExit(f"the model still holds {left}")
    shape.dim[3].dim_value = 320
    onnx.checker.check_model(model)
    onnx.save(model, sys.argv[2])
    print(
        f"ocr-model: recognition model: {folded} reshape targets folded, {squeezes} squeezes and "
        f"{means} means rewritten, {channel_ops} channel ops transposed, {scalars} scalars"
    )


if __name__ == "__main__":
    main()
