#!/usr/bin/python3
"""Writes a large animation script for tessel: many boxes moving, turning and
changing colour over many frames, each with its own easing.

    timeline_gen.py [--instances N] [--frames F] [--seed S] > anim.tes

Every instance gets a new key about every 50 frames, staggered so that some
instance changes in every frame and every instance changes in most frames:
moves with one of the easing curves, rotations and scale changes, and alpha
and colour transforms.
"""

import argparse
import random

EASINGS = ["linear", "quadIn", "quadOut", "quadInOut", "cubicInOut", "quartOut", "quintIn", "circleInOut",
           "exponentialOut", "sineInOut", "wobble", "spring", "drop", "hop"]
COLOURS = ["red", "green", "blue", "yellow", "orange", "purple", "cyan", "magenta"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--instances", type=int, default=1000)
    ap.add_argument("--frames", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--period", type=int, default=50, help="frames between the keys of one instance")
    args = ap.parse_args()
    rng = random.Random(args.seed)

    out = [".flash bbox=800x600 background=white version=8 fps=25 export=0",
           ".interpolation wobble function=elasticOut bounces=3 amplitude=0 damping=3",
           ".interpolation spring function=backInOut speed=1.7",
           ".interpolation drop function=bounceOut bounces=3 growth=1.5 damping=2",
           ".interpolation hop function=fastBounceIn bounces=2 growth=1.2 damping=1.5"]
    for i, c in enumerate(COLOURS):
        out.append(".box box%d %d %d color=%s fill line=0" % (i, rng.randint(8, 40), rng.randint(8, 40), c))
    for i in range(args.instances):
        out.append(".put i%d=box%d x=%d y=%d rotate=%d" % (i, i % len(COLOURS), rng.randint(0, 800),
                                                           rng.randint(0, 600), rng.randint(0, 359)))

    # keys[f]: the commands that give their key at frame f.
    for frame in range(2, args.frames + 1):
        commands = []
        for i in range(frame % args.period, args.instances, args.period):
            ease = rng.choice(EASINGS)
            kind = (frame // args.period + i) % 3
            if kind == 0:
                commands.append(".move i%d x=%d y=%d interpolation=%s" % (i, rng.randint(0, 800),
                                                                          rng.randint(0, 600), ease))
            elif kind == 1:
                commands.append(".change i%d rotate=%d scale=%d%% interpolation=%s" % (
                    i, rng.randint(-720, 720), rng.randint(50, 200), ease))
            else:
                commands.append(".change i%d alpha=%d%% red=%+d blue=%d%% interpolation=%s" % (
                    i, rng.randint(20, 100), rng.randint(-255, 255), rng.randint(0, 200), ease))
        out.append(".frame %d" % frame)
        out.extend(commands)
    out.append(".end")
    print("\n".join(out))


main()
