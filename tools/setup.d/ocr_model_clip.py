"""Rewrites every Clip node whose min and max come as constant inputs (opset 11)
into the attribute form (opset 6) that OpenCV 4.6's ONNX importer reads.

Usage: ocr_model_clip.py IN.onnx OUT.onnx
"""
import sys

import onnx
from onnx import helper, numpy_helper


def constant_values(graph):
    values = {}
    for node in graph.node:
        if node.op_type == "Constant":
            for attr in node.attribute:
                if attr.name == "value":
                    values[node.output[0]] = numpy_helper.to_array(attr.t)
    for init in graph.initializer:
        values[init.name] = numpy_helper.to_array(init)
    return values


def scalar(values, name, default):
    if not name:
        return default
    if name not in values:
        raise SystemExit(f"Clip bound {name} is not a constant")
    return float(values[name].reshape(-1)[0])


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    model = onnx.load(sys.argv[1])
    graph = model.graph
    values = constant_values(graph)
    rewritten = 0
    for node in graph.node:
        if node.op_type != "Clip" or len(node.input) == 1:
            continue
        lo = scalar(values, node.input[1] if len(node.input) > 1 else "", -3.4028234663852886e38)
        hi = scalar(values, node.input[2] if len(node.input) > 2 else "", 3.4028234663852886e38)
        del node.input[1:]
        node.attribute.extend([helper.make_attribute("min", lo), helper.make_attribute("max", hi)])
        rewritten += 1
    # Constants that fed only the Clip bounds are now unused; drop them.
    used = {name for node in graph.node for name in node.input}
    used.update(out.name for out in graph.output)
    keep = [n for n in graph.node if n.op_type != "Constant" or n.output[0] in used]
    del graph.node[:]
    graph.node.extend(keep)
    onnx.save(model, sys.argv[2])
    print(f"ocr-model: rewrote {rewritten} Clip nodes")


if __name__ == "__main__":
    main()
