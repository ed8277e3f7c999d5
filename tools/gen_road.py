#!/usr/bin/env python3
"""Generates assets/road/track.json, the highway's Bezier control points.

The road is laid out as a closed chain of straights and circular arcs (tangent-continuous),
each arc split into pieces of at most 30 degrees that become quadratic Bezier segments whose
middle control point is the intersection of the end tangents; straights become segments with the
middle control point halfway. Two straights are solved so the loop closes exactly, and the
whole layout is scaled very slightly so the gap between the last sampled point and the first
lands near the middle of a point spacing (so float rounding in the game cannot add or drop the
last point).

The output is committed; the game reads only the JSON. Run from the repository root:
    python3 tools/gen_road.py
"""
import json
import math
import os
import sys

SPACING = 9.0          # distance between uniform points
STEPS = 20000          # parameter steps per segment, as the game samples
MAX_ARC_PIECE = 30.0   # degrees per Bezier segment on an arc
MAX_STRAIGHT = 2000.0  # length of one Bezier segment on a straight
TARGET_GAP = 5.0       # wanted distance between the last uniform point and the first
MIN_RADIUS = 450.0

# The layout: ("S", length) straights and ("T", degrees, radius) turns; a positive angle turns
# right (clockwise seen from above). "A" and "B" are the two straights solved for closure.
LAYOUT = [
    ("S", "A"),
    ("T", 40, 900),
    ("S", 1800),
    ("T", -25, 1200),
    ("S", 2600),
    ("T", 65, 700),
    ("S", 1500),
    ("T", 45, 600),
    ("S", 2200),
    ("T", -30, 1000),
    ("T", 30, 1000),
    ("S", 1700),
    ("T", 50, 800),
    ("S", 1700),
    ("T", 35, 1100),
    ("S", 2400),
    ("T", -40, 900),
    ("S", 1300),
    ("T", 70, 650),
    ("S", 2100),
    ("T", 60, 750),
    ("S", "B"),
    ("T", -20, 1500),
    ("S", 1200),
    ("T", 80, 700),
]


def heading_dir(h):
    r = math.radians(h)
    return (math.sin(r), math.cos(r))  # (x, z): heading 0 is +z, 90 is +x


def displacement(layout, lengths):
    """End point and heading of the layout started at the origin heading +z."""
    x = z = 0.0
    h = 0.0
    for piece in layout:
        if piece[0] == "S":
            length = lengths.get(piece[1], piece[1])
            dx, dz = heading_dir(h)
            x += dx * length
            z += dz * length
        else:
            ang, rad = piece[1], piece[2]
            # chord of a circular arc
            chord = 2 * rad * math.sin(math.radians(abs(ang)) / 2)
            dx, dz = heading_dir(h + ang / 2)
            x += dx * chord
            z += dz * chord
            h += ang
    return x, z, h


def solve_closure(layout):
    base = displacement(layout, {"A": 0.0, "B": 0.0})
    ea = displacement(layout, {"A": 1.0, "B": 0.0})
    eb = displacement(layout, {"A": 0.0, "B": 1.0})
    ax, az = ea[0] - base[0], ea[1] - base[1]
    bx, bz = eb[0] - base[0], eb[1] - base[1]
    det = ax * bz - az * bx
    if abs(det) < 1e-9:
        sys.exit("closure straights are parallel")
    # a * (ax, az) + b * (bx, bz) = -base
    rx, rz = -base[0], -base[1]
    a = (rx * bz - rz * bx) / det
    b = (ax * rz - az * rx) / det
    return a, b, base[2]


def control_points(layout, lengths, scale):
    pts = [(0.0, 0.0)]
    x = z = 0.0
    h = 0.0
    for piece in layout:
        if piece[0] == "S":
            length = lengths.get(piece[1], piece[1]) * scale
            n = max(1, math.ceil(length / MAX_STRAIGHT))
            dx, dz = heading_dir(h)
            seg = length / n
            for _ in range(n):
                pts.append((x + dx * seg / 2, z + dz * seg / 2))
                x += dx * seg
                z += dz * seg
                pts.append((x, z))
        else:
            ang, rad = piece[1], piece[2] * scale
            n = max(1, math.ceil(abs(ang) / MAX_ARC_PIECE))
            step = ang / n
            leg = rad * math.tan(math.radians(abs(step)) / 2)
            for _ in range(n):
                dx, dz = heading_dir(h)
                cx, cz = x + dx * leg, z + dz * leg
                h += step
                dx, dz = heading_dir(h)
                x, z = cx + dx * leg, cz + dz * leg
                pts.append((cx, cz))
                pts.append((x, z))
    return pts


def sample(pts):
    """The game's sampling: the first sample at or beyond SPACING from the last kept point."""
    out = [pts[0]]
    lx, lz = pts[0]
    lim = SPACING * SPACING
    for i in range(0, len(pts) - 1, 2):
        (x0, z0), (x1, z1), (x2, z2) = pts[i], pts[i + 1], pts[i + 2]
        for j in range(STEPS):
            t = j / STEPS
            u = 1 - t
            a, b, c = u * u, 2 * t * u, t * t
            px = a * x0 + b * x1 + c * x2
            pz = a * z0 + b * z1 + c * z2
            if (px - lx) ** 2 + (pz - lz) ** 2 >= lim:
                out.append((px, pz))
                lx, lz = px, pz
    return out


def check_driving(up):
    """Largest heading lag of a vehicle stepping 2 units a frame towards the next point and
    turning by forward += dt * 2 * (dir - forward)."""
    dt = 1 / 60
    px, pz = up[0]
    fx, fz = 0.0, 1.0
    k = 1
    worst = 0.0
    n = len(up)
    for _ in range(int(len(up) * SPACING / 2)):
        tx, tz = up[k % n]
        vx, vz = tx - px, tz - pz
        d = math.hypot(vx, vz)
        if d <= 2.0:
            px, pz = tx, tz
            k += 1
            continue
        dx, dz = vx / d, vz / d
        px += dx * 2
        pz += dz * 2
        fx += dt * 2 * (dx - fx)
        fz += dt * 2 * (dz - fz)
        fl = math.hypot(fx, fz)
        lag = math.degrees(math.acos(max(-1.0, min(1.0, (fx * dx + fz * dz) / fl))))
        worst = max(worst, lag)
    return worst


def closest_approach(up, skip=40):
    """Smallest distance between two points of the loop more than `skip` points apart along it
    (the road must never come near itself)."""
    cell = 100.0
    grid = {}
    for i, (x, z) in enumerate(up):
        grid.setdefault((int(x // cell), int(z // cell)), []).append(i)
    n = len(up)
    best = float("inf")
    for i, (x, z) in enumerate(up):
        cx, cz = int(x // cell), int(z // cell)
        for gx in (cx - 1, cx, cx + 1):
            for gz in (cz - 1, cz, cz + 1):
                for j in grid.get((gx, gz), ()):
                    k = abs(i - j)
                    if min(k, n - k) > skip:
                        best = min(best, math.dist(up[i], up[j]))
    return best


def main():
    for piece in LAYOUT:
        if piece[0] == "T" and piece[2] < MIN_RADIUS:
            sys.exit(f"turn radius {piece[2]} below {MIN_RADIUS}")
    a, b, heading = solve_closure(LAYOUT)
    if abs(heading - 360) > 1e-9:
        sys.exit(f"turns sum to {heading} degrees, not 360")
    if a < 1000 or b < 1000:
        sys.exit(f"closure straights too short: A={a:.1f} B={b:.1f}")
    lengths = {"A": a, "B": b}

    # The end gap moves irregularly with the size of the loop (the sample lattice of each
    # segment shifts against the spacing), so try a few sizes a hair apart and keep the best.
    best = None
    for k in range(16):
        scale = 1 + k * 2e-5
        up = sample(control_points(LAYOUT, lengths, scale))
        gap = math.dist(up[-1], up[0])
        if best is None or abs(gap - TARGET_GAP) < abs(best[1] - TARGET_GAP):
            best = (scale, gap)
        if abs(gap - TARGET_GAP) < 1.75:
            break
    scale = best[0]

    pts = control_points(LAYOUT, lengths, scale)
    up = sample(pts)
    gap = math.dist(up[-1], up[0])
    spacing = [math.dist(up[i], up[i + 1]) for i in range(len(up) - 1)]
    lag = check_driving(up)
    near = closest_approach(up)
    print(f"control points {len(pts)}, segments {(len(pts) - 1) // 2}, scale {scale:.7f}")
    print(f"uniform points {len(up)}, length {sum(spacing) + gap:.0f}, end gap {gap:.2f}")
    print(f"spacing {min(spacing):.3f}..{max(spacing):.3f}, worst heading lag {lag:.2f} deg")
    print("closest approach of two stretches of road: " +
          (f"{near:.0f}" if near < math.inf else "over 100"))
    if len(pts) % 2 == 0 or len(up) < 3000 or near < 100:
        sys.exit("unusable road")

    # the loop closes exactly on the first point
    pts[-1] = pts[0]
    doc = {
        "comment": "Highway centre line: quadratic Bezier control points p0, p1, p2, ... where "
        "(p0, p1, p2), (p2, p3, p4), ... are consecutive segments; a closed flat loop of "
        "straights and gentle arcs. Generated by tools/gen_road.py; edit the layout there.",
        "points": [[round(x, 3), 0, round(z, 3)] for x, z in pts],
    }
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "assets", "road", "track.json")
    with open(out, "w") as f:
        f.write("{\n")
        f.write(f'  "comment": {json.dumps(doc["comment"])},\n')
        f.write('  "points": [\n')
        rows = [f"    [{p[0]}, {p[1]}, {p[2]}]" for p in doc["points"]]
        f.write(",\n".join(rows))
        f.write("\n  ]\n}\n")
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
