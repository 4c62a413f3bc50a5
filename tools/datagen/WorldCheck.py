#!/usr/bin/env python3
"""Checks the world generator's output with code that shares nothing with it.

Re-reads terrain.3ds and medusa.3ds with a chunk-tree parser (and with a flat walk like the
show's reader), prints counts and bounds in world space after the fixed turn (file (x, y, z) is
drawn at (-x, z, y)) and the placement, and checks what the show relies on: the terrain lies
under the eye and reaches past the sky, its triangles face up, the statue's bounding sphere about
the origin it tumbles about fits the view from the fixed eye, and it shows no back face from any
side. Checks the sky faces' seams using the sky cube's
corner and texture-coordinate tables. With --preview DIR it also renders the show's views with a
small software rasterizer (back faces culled, counter-clockwise front faces) into PNG files.

Usage: WorldCheck.py [DATA_DIR] [--preview OUT_DIR]
Exits 1 when a check fails. Standard library only.
"""

import math
import os
import struct
import sys
import zlib

MAX_ENTRIES = 32000
FAILURES = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        FAILURES.append(message)


# ---------------------------------------------------------------- PNG


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(path + ": not 8-bit RGB/RGBA")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


class Picture:
    def __init__(self, path):
        self.width, self.height, self.channels, self.rows = read_png(path)

    def texel(self, i, j):
        row, k = self.rows[j], i * self.channels
        return row[k], row[k + 1], row[k + 2]

    def sample(self, s, t):
        """Nearest texel with wrapping, first row at t = 0 (as the show uploads it)."""
        i = int(math.floor(s * self.width)) % self.width
        j = int(math.floor(t * self.height)) % self.height
        return self.texel(i, j)


# ---------------------------------------------------------------- 3DS


def parse_3ds_tree(data):
    """Walks the chunk tree by lengths, checking that every child fits its parent exactly."""
    mesh = {"vertices": None, "faces": None, "mapping": None, "name": None, "chunks": []}
    containers = {0x4D4D, 0x3D3D, 0x4100}

    def walk(start, end, depth):
        pos = start
        while pos < end:
            if end - pos < 6:
                raise ValueError("partial chunk header at %d" % pos)
            cid, length = struct.unpack_from("<HI", data, pos)
            if length < 6 or pos + length > end:
                raise ValueError("chunk 0x%04X at %d: length %d overruns its parent" % (cid, pos, length))
            mesh["chunks"].append((depth, cid, length))
            body, stop = pos + 6, pos + length
            if cid in containers:
                walk(body, stop, depth + 1)
            elif cid == 0x4000:
                zero = data.index(b"\x00", body, stop)
                mesh["name"] = data[body:zero].decode("latin-1")
                walk(zero + 1, stop, depth + 1)
            elif cid == 0x4110:
                (n,) = struct.unpack_from("<H", data, body)
                if body + 2 + 12 * n != stop:
                    raise ValueError("vertex list length does not match its count")
                mesh["vertices"] = [struct.unpack_from("<fff", data, body + 2 + 12 * i) for i in range(n)]
            elif cid == 0x4120:
                (n,) = struct.unpack_from("<H", data, body)
                entries = [struct.unpack_from("<HHHH", data, body + 2 + 8 * i) for i in range(n)]
                mesh["faces"] = [e[:3] for e in entries]
                mesh["face_flags"] = set(e[3] for e in entries)
                walk(body + 2 + 8 * n, stop, depth + 1)
            elif cid == 0x4140:
                (n,) = struct.unpack_from("<H", data, body)
                if body + 2 + 8 * n != stop:
                    raise ValueError("mapping list length does not match its count")
                mesh["mapping"] = [struct.unpack_from("<ff", data, body + 2 + 8 * i) for i in range(n)]
            pos = stop

    walk(0, len(data), 0)
    return mesh


def parse_3ds_flat(data):
    """The show's flat walk: enters containers, reads lists, skips the rest by length."""
    pos, counts = 0, {}
    while pos + 6 <= len(data):
        cid, length = struct.unpack_from("<HI", data, pos)
        pos += 6
        if cid in (0x4D4D, 0x3D3D, 0x4100):
            continue
        if cid == 0x4000:
            pos = data.index(b"\x00", pos) + 1
        elif cid in (0x4110, 0x4120, 0x4140):
            (n,) = struct.unpack_from("<H", data, pos)
            counts[cid] = n
            pos += 2 + n * (12 if cid == 0x4110 else 8)
        else:
            pos += max(length - 6, 0)
    return counts


def turn(v):
    """The fixed turn (180 degrees about z, then 90 about x) as applied to a vertex."""
    return (-v[0], v[2], v[1])


def bounds(points):
    return [(min(p[k] for p in points), max(p[k] for p in points)) for k in range(3)]


def face_normal(a, b, c):
    u = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
    w = (c[0] - a[0], c[1] - a[1], c[2] - a[2])
    return (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])


def load_mesh(path):
    data = open(path, "rb").read()
    mesh = parse_3ds_tree(data)
    flat = parse_3ds_flat(data)
    vertices, faces, mapping = mesh["vertices"], mesh["faces"], mesh["mapping"]
    name = os.path.basename(path)
    print("%s: %d bytes, object \"%s\", %d vertices, %d faces, %d mapping coordinates" % (
        name, len(data), mesh["name"], len(vertices), len(faces), len(mapping)))
    check(len(vertices) <= MAX_ENTRIES and len(faces) <= MAX_ENTRIES,
          name + ": vertex and face lists within %d" % MAX_ENTRIES)
    check(len(mapping) == len(vertices), name + ": one mapping coordinate per vertex")
    check(all(i < len(vertices) for f in faces for i in f), name + ": every face index < vertex count")
    check(mesh["face_flags"] == {0}, name + ": face flags all 0")
    check(flat == {0x4110: len(vertices), 0x4120: len(faces), 0x4140: len(mapping)},
          name + ": a flat walk like the show's finds the same lists")
    check(all(math.isfinite(c) for v in vertices for c in v) and
          all(math.isfinite(c) for m in mapping for c in m), name + ": all numbers finite")
    return vertices, faces, mapping


# ---------------------------------------------------------------- matrices


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def translate(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def rotate(angle, x, y, z):
    """glRotatef's matrix."""
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    n = math.sqrt(x * x + y * y + z * z)
    x, y, z = x / n, y / n, z / n
    return [[x * x * (1 - c) + c, x * y * (1 - c) - z * s, x * z * (1 - c) + y * s, 0],
            [y * x * (1 - c) + z * s, y * y * (1 - c) + c, y * z * (1 - c) - x * s, 0],
            [x * z * (1 - c) - y * s, y * z * (1 - c) + x * s, z * z * (1 - c) + c, 0],
            [0, 0, 0, 1]]


def look_at(eye, centre, up):
    """gluLookAt's matrix."""
    f = [centre[k] - eye[k] for k in range(3)]
    n = math.sqrt(sum(c * c for c in f))
    f = [c / n for c in f]
    s = [f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]]
    n = math.sqrt(sum(c * c for c in s))
    s = [c / n for c in s]
    u = [s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]]
    m = [[s[0], s[1], s[2], 0], [u[0], u[1], u[2], 0], [-f[0], -f[1], -f[2], 0], [0, 0, 0, 1]]
    return mat_mul(m, translate(-eye[0], -eye[1], -eye[2]))


def apply(m, v):
    return tuple(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] for i in range(3))


# ---------------------------------------------------------------- sky

SKY_CORNERS = [(-250, 250, -250), (250, 250, -250), (250, 250, 250), (-250, 250, 250),
               (-250, -250, -250), (250, -250, -250), (250, -250, 250), (-250, -250, 250)]
SKY_TABLES = {
    "A": [(0, 0), (1, 0), (1, 1), (0, 1), (0, 1), (1, 1), (0, 0), (0, 0)],
    "B": [(0, 1), (1, 1), (1, 0), (0, 0), (0, 0), (1, 0), (1, 1), (0, 1)],
    "C": [(0, 1), (0, 0), (1, 0), (1, 1), (0, 1), (0, 1), (1, 1), (0, 0)],
    "D": [(1, 0), (1, 0), (0, 0), (0, 0), (1, 1), (0, 1), (0, 1), (0, 1)],
    "E": [(1, 0), (1, 0), (0, 0), (1, 0), (1, 1), (0, 1), (0, 1), (1, 1)],
}
# picture number: (texture table, corner indices drawn)
SKY_FACES = {1: ("A", [1, 0, 5, 4, 5, 0]), 2: ("C", [2, 1, 5, 6]), 3: ("E", [3, 2, 6, 7]),
             4: ("D", [0, 3, 7, 4]), 5: ("B", [0, 1, 2, 0, 2, 3]), 6: ("B", [5, 4, 7, 5, 7, 6])}


class SkyFace:
    """Affine maps between a face's plane and its (s, t), fitted to the face's own corners."""

    def __init__(self, number):
        table, indices = SKY_FACES[number]
        corners = sorted(set(indices))
        points = [SKY_CORNERS[c] for c in corners]
        self.axis = next(k for k in range(3) if len(set(p[k] for p in points)) == 1)
        self.value = points[0][self.axis]
        self.free = [k for k in range(3) if k != self.axis]
        st = [SKY_TABLES[table][c] for c in corners]
        # s = a*p + b*q + c from three corners, checked on the fourth.
        rows = [(p[self.free[0]], p[self.free[1]], 1.0) for p in points]
        self.s_coeff = solve3(rows[:3], [v[0] for v in st[:3]])
        self.t_coeff = solve3(rows[:3], [v[1] for v in st[:3]])
        for r, v in zip(rows, st):
            assert abs(dot3(self.s_coeff, r) - v[0]) < 1e-6 and abs(dot3(self.t_coeff, r) - v[1]) < 1e-6

    def st_of(self, point):
        r = (point[self.free[0]], point[self.free[1]], 1.0)
        return dot3(self.s_coeff, r), dot3(self.t_coeff, r)

    def point_of(self, s, t):
        # Invert the 2x2 part.
        a, b, c = self.s_coeff
        d, e, f = self.t_coeff
        det = a * e - b * d
        p = ((s - c) * e - b * (t - f)) / det
        q = (a * (t - f) - d * (s - c)) / det
        point = [0.0, 0.0, 0.0]
        point[self.axis], point[self.free[0]], point[self.free[1]] = self.value, p, q
        return tuple(point)


def dot3(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross3(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize3(a):
    length = math.sqrt(dot3(a, a))
    return tuple(c / length for c in a)


def solve3(rows, values):
    m = [list(r) + [v] for r, v in zip(rows, values)]
    for col in range(3):
        pivot = max(range(col, 3), key=lambda r: abs(m[r][col]))
        m[col], m[pivot] = m[pivot], m[col]
        for r in range(3):
            if r != col:
                factor = m[r][col] / m[col][col]
                m[r] = [m[r][k] - factor * m[col][k] for k in range(4)]
    return tuple(m[r][3] / m[r][r] for r in range(3))


def sky_face_for(direction):
    """Which picture covers a direction (from the cube's centre), and the point on it."""
    x, y, z = direction
    ax, ay, az = abs(x), abs(y), abs(z)
    if az >= ax and az >= ay:
        number, scale = (1 if z < 0 else 3), 250.0 / az
    elif ax >= ay:
        number, scale = (2 if x > 0 else 4), 250.0 / ax
    else:
        number, scale = (5 if y > 0 else 6), 250.0 / ay
    return number, (x * scale, y * scale, z * scale)


def check_sky(data_dir):
    faces = {n: SkyFace(n) for n in SKY_FACES}
    pictures = {n: Picture(os.path.join(data_dir, "skybox%d.png" % n)) for n in SKY_FACES}
    size = pictures[1].width
    check(all(p.width == p.height == size and p.channels == 3 for p in pictures.values()) and
          size & (size - 1) == 0, "sky faces: six square RGB pictures, power-of-two side %d" % size)

    # Neighbouring texels within faces, for scale.
    inner, inner_count, inner_worst = 0, 0, 0
    for p in pictures.values():
        for j in range(0, size, 7):
            for i in range(0, size - 1, 7):
                a, b = p.texel(i, j), p.texel(i + 1, j)
                step = sum(abs(a[k] - b[k]) for k in range(3))
                inner += step
                inner_worst = max(inner_worst, step)
                inner_count += 1
    inner /= inner_count

    # Texels touching across every edge of every face.
    total, count, worst = 0.0, 0, 0
    for n, face in faces.items():
        for edge in range(4):
            for k in range(size):
                centre = (k + 0.5) / size
                s, t = [(0.0, centre), (1.0, centre), (centre, 0.0), (centre, 1.0)][edge]
                own = pictures[n].texel(min(int(s * size), size - 1), min(int(t * size), size - 1))
                point = face.point_of(s, t)
                # Step a hair past the edge, onto the neighbouring face.
                inward = face.point_of(0.5, 0.5)
                beyond = tuple(point[a] + (point[a] - inward[a]) * 1e-4 for a in range(3))
                other, on_other = sky_face_for(beyond)
                if other == n:
                    raise AssertionError("edge step stayed on face %d" % n)
                s2, t2 = faces[other].st_of(on_other)
                i2 = min(max(int(math.floor(s2 * size)), 0), size - 1)
                j2 = min(max(int(math.floor(t2 * size)), 0), size - 1)
                theirs = pictures[other].texel(i2, j2)
                diff = sum(abs(own[c] - theirs[c]) for c in range(3))
                total += diff
                worst = max(worst, diff)
                count += 1
    mean = total / count
    print("sky seams: %d edge texel pairs, mean |difference| %.2f (max %d); neighbouring texels "
          "inside faces: %.2f (max %d)" % (count, mean, worst, inner, inner_worst))
    check(mean < 3.0 * inner + 2.0, "sky seams agree about as well as neighbouring texels do")

    # Upright and placed: the top row of the side faces is sky, the bottom row ground; the
    # view straight up is dark night, straight down dark ground.
    def mean_colour(p, rows):
        c = [0, 0, 0]
        for j in rows:
            for i in range(0, size, 4):
                t = p.texel(i, j)
                for k in range(3):
                    c[k] += t[k]
        n = len(rows) * len(range(0, size, 4))
        return [v / n for v in c]

    for n in (1, 2, 3, 4):
        top = mean_colour(pictures[n], range(0, 8))
        bottom = mean_colour(pictures[n], range(size - 8, size))
        print("skybox%d: top rows %s, bottom rows %s" % (n, fmt(top), fmt(bottom)))
        check(top[2] > top[0] and bottom[0] >= bottom[2],
              "skybox%d upright: blue night sky at its top, warm ground at its bottom" % n)
    for n in (5, 6):
        print("skybox%d: mean %s" % (n, fmt(mean_colour(pictures[n], range(0, size, 8)))))
    return pictures, faces


def fmt(c):
    return "(%d, %d, %d)" % tuple(round(v) for v in c)


# ---------------------------------------------------------------- terrain


def check_terrain(data_dir):
    vertices, faces, mapping = load_mesh(os.path.join(data_dir, "terrain.3ds"))
    world = [(x + 20.0, y - 50.0, z - 100.0) for x, y, z in (turn(v) for v in vertices)]
    (x0, x1), (y0, y1), (z0, z1) = bounds(world)
    print("terrain world bounds: x %.1f .. %.1f, y %.1f .. %.1f, z %.1f .. %.1f" % (x0, x1, y0, y1, z0, z1))
    check(y1 < -22.0, "terrain stays below the eye (y -20): highest point %.1f" % y1)
    under = [p[1] for p in world if abs(p[0]) < 12 and -120 < p[2] < -20]
    check(max(under) < -40.0, "near the eye's path the ground is low: highest %.1f, clearance %.1f"
          % (max(under), -20.0 - max(under)))
    # The sky hides what lies beyond 250 units ahead; at 4:3 the view there is 170 units wide.
    check(z0 <= -107.5 - 260.0, "terrain reaches past the sky ahead of the last eye position (z %.1f)" % z0)
    check(x0 <= -180.0 and x1 >= 180.0, "terrain spans the view's width at the sky's distance")
    check(z1 >= -30.0, "terrain starts at or behind the first eye position")
    up, flat = 0, 0
    for a, b, c in faces:
        n = face_normal(world[a], world[b], world[c])
        if n[1] > 0:
            up += 1
        if abs(n[0]) + abs(n[1]) + abs(n[2]) < 1e-9:
            flat += 1
    check(up == len(faces), "terrain faces wind counter-clockwise seen from above: %d of %d" % (up, len(faces)))
    check(flat == 0, "no degenerate terrain faces")
    us = [m[0] for m in mapping]
    vs = [m[1] for m in mapping]
    print("terrain mapping: u %.2f .. %.2f (repeats), v %.3f .. %.3f" % (min(us), max(us), min(vs), max(vs)))
    return world, faces, mapping


# ---------------------------------------------------------------- statue


def check_statue(data_dir):
    vertices, faces, mapping = load_mesh(os.path.join(data_dir, "medusa.3ds"))
    (x0, x1), (y0, y1), (z0, z1) = bounds(vertices)
    print("medusa file bounds: x %.2f .. %.2f, y %.2f .. %.2f, z %.2f .. %.2f" % (x0, x1, y0, y1, z0, z1))
    world = [turn(v) for v in vertices]
    (wx0, wx1), (wy0, wy1), (wz0, wz1) = bounds(world)
    print("medusa world bounds before placement: x %.2f .. %.2f, y %.2f .. %.2f, z %.2f .. %.2f"
          % (wx0, wx1, wy0, wy1, wz0, wz1))
    # It tumbles about its origin, so the sphere about the origin holds every angle it takes. Seen
    # from the fixed eye (0, 0, 40) toward (0, -30, -500) at (0, -15, 5), through a 54-degree view
    # at 4:3, that sphere must stay inside the four sides of the view, and nearly touch one.
    radius = max(math.sqrt(dot3(v, v)) for v in vertices)
    eye, place, target = (0.0, 0.0, 40.0), (0.0, -15.0, 5.0), (0.0, -30.0, -500.0)
    forward = normalize3(tuple(target[k] - eye[k] for k in range(3)))
    side = normalize3(cross3(forward, (0.0, 1.0, 0.0)))
    up = cross3(side, forward)
    to_centre = tuple(place[k] - eye[k] for k in range(3))
    across, height, ahead = dot3(to_centre, side), dot3(to_centre, up), dot3(to_centre, forward)
    half_v = math.radians(27.0)
    half_h = math.atan(math.tan(half_v) * 4.0 / 3.0)
    room = min(ahead * math.sin(half_v) - height * math.cos(half_v),
               ahead * math.sin(half_v) + height * math.cos(half_v),
               ahead * math.sin(half_h) - across * math.cos(half_h),
               ahead * math.sin(half_h) + across * math.cos(half_h))
    print("statue: %.2f units tall, bounding sphere about its origin %.3f, room in the view %.3f"
          % (wy1 - wy0, radius, room))
    check(radius <= room, "statue's bounding sphere fits the view from the fixed eye at any angle")
    check(radius >= 0.9 * room, "statue is as large as the view allows (%.0f%% of the room)"
          % (100.0 * radius / room))
    volume = sum(dot3(vertices[a], face_normal((0, 0, 0), vertices[b], vertices[c])) for a, b, c in faces) / 6.0
    check(volume > 0, "statue's signed volume is positive (outward winding): %.1f" % volume)
    front = [c for c in faces if face_normal(world[c[0]], world[c[1]], world[c[2]])[2] > 0]
    print("medusa: %d faces turned toward the camera (+z) at rest" % len(front))
    return vertices, faces, mapping


# ---------------------------------------------------------------- rasterizer


def perspective(fovy, aspect, near, far):
    f = 1.0 / math.tan(math.radians(fovy) / 2)
    return [[f / aspect, 0, 0, 0], [0, f, 0, 0],
            [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]]


class Frame:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.depth = [0.0] * (width * height)  # 1/w, larger is nearer; 0 is empty
        self.colour = [(0, 0, 0)] * (width * height)
        self.back = [False] * (width * height)


def draw_mesh(frame, modelview, points, faces, mapping, texture, cull=True):
    """Draws triangles like the show: CCW front faces, back faces culled (unless cull is False,
    when the nearest face's facing is recorded instead). Returns the number of culled faces."""
    proj = perspective(54.0, frame.width / frame.height, 1.0, 1000.0)
    mvp = mat_mul(proj, modelview)
    w, h = frame.width, frame.height
    screen = []
    for p in points:
        cx = mvp[0][0] * p[0] + mvp[0][1] * p[1] + mvp[0][2] * p[2] + mvp[0][3]
        cy = mvp[1][0] * p[0] + mvp[1][1] * p[1] + mvp[1][2] * p[2] + mvp[1][3]
        cw = mvp[3][0] * p[0] + mvp[3][1] * p[1] + mvp[3][2] * p[2] + mvp[3][3]
        if cw < 1.0:
            screen.append(None)
        else:
            screen.append(((cx / cw + 1) * 0.5 * w, (1 - cy / cw) * 0.5 * h, 1.0 / cw))
    culled = 0
    tw, th = (texture.width, texture.height) if texture else (1, 1)
    for a, b, c in faces:
        pa, pb, pc = screen[a], screen[b], screen[c]
        if pa is None or pb is None or pc is None:
            continue
        # Screen y grows downward here, so counter-clockwise on screen has a negative area.
        area = (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pc[0] - pa[0]) * (pb[1] - pa[1])
        backward = area >= 0  # clockwise on screen, or degenerate
        if backward and cull:
            culled += 1
            continue
        if area == 0:
            continue
        xmin = max(int(math.floor(min(pa[0], pb[0], pc[0]))), 0)
        xmax = min(int(math.ceil(max(pa[0], pb[0], pc[0]))), w - 1)
        ymin = max(int(math.floor(min(pa[1], pb[1], pc[1]))), 0)
        ymax = min(int(math.ceil(max(pa[1], pb[1], pc[1]))), h - 1)
        if xmin > xmax or ymin > ymax:
            continue
        inv = 1.0 / area
        ua, va = mapping[a]
        ub, vb = mapping[b]
        uc, vc = mapping[c]
        qa, qb, qc = pa[2], pb[2], pc[2]
        for y in range(ymin, ymax + 1):
            py = y + 0.5
            row = y * w
            for x in range(xmin, xmax + 1):
                px = x + 0.5
                l0 = ((pb[0] - px) * (pc[1] - py) - (pc[0] - px) * (pb[1] - py)) * inv
                l1 = ((pc[0] - px) * (pa[1] - py) - (pa[0] - px) * (pc[1] - py)) * inv
                l2 = 1.0 - l0 - l1
                if l0 < 0 or l1 < 0 or l2 < 0:
                    continue
                q = l0 * qa + l1 * qb + l2 * qc
                k = row + x
                if q <= frame.depth[k]:
                    continue
                frame.depth[k] = q
                frame.back[k] = backward
                if texture:
                    s = (l0 * ua * qa + l1 * ub * qb + l2 * uc * qc) / q
                    t = (l0 * va * qa + l1 * vb * qb + l2 * vc * qc) / q
                    frame.colour[k] = texture.texel(int(math.floor(s * tw)) % tw, int(math.floor(t * th)) % th)
    return culled


def draw_sky(frame, sky_pictures, sky_faces):
    """The sky as the show draws it: unturned around the eye, only where nothing nearer is."""
    w, h = frame.width, frame.height
    f = math.tan(math.radians(27.0))
    aspect = w / h
    for y in range(h):
        for x in range(w):
            d = ((2 * (x + 0.5) / w - 1) * f * aspect, (1 - 2 * (y + 0.5) / h) * f, -1.0)
            number, point = sky_face_for(d)
            sky_q = 1.0 / (-point[2]) if point[2] < 0 else 0.0  # 1/w of the sky face there
            k = y * w + x
            if frame.depth[k] > 0 and frame.depth[k] >= sky_q:
                continue
            s, t = sky_faces[number].st_of(point)
            frame.colour[k] = sky_pictures[number].sample(s, t)
            frame.depth[k] = 0.0  # the sky, not the mesh, shows here


def save(frame, path):
    rows = []
    for y in range(frame.height):
        row = bytearray()
        for x in range(frame.width):
            row.extend(frame.colour[y * frame.width + x])
        rows.append(row)
    write_png(path, frame.width, frame.height, rows)
    print("wrote " + path)


def visible_back_faces(points, faces, eye, centre, size=160):
    frame = Frame(size, size)
    up = (0, 0, 1) if abs(eye[1]) > 50 else (0, 1, 0)
    draw_mesh(frame, look_at(eye, centre, up), points, faces, [(0, 0)] * len(points), None, cull=False)
    drawn = sum(1 for q in frame.depth if q > 0)
    back = sum(1 for k, q in enumerate(frame.depth) if q > 0 and frame.back[k])
    return drawn, back


def main():
    args = sys.argv[1:]
    preview = None
    if "--preview" in args:
        at = args.index("--preview")
        preview = args[at + 1]
        del args[at:at + 2]
    data_dir = args[0] if args else "data"

    sky_pictures, sky_faces = check_sky(data_dir)
    for name in ("sand.png", "tingenmin.png"):
        p = Picture(os.path.join(data_dir, name))
        check(p.width & (p.width - 1) == 0 and p.height & (p.height - 1) == 0 and p.channels == 3,
              "%s: %d x %d RGB, power-of-two sides" % (name, p.width, p.height))
        # u repeats across the meshes: the last column must run on into the first.
        def column_step(i, k):
            return sum(abs(a - b) for j in range(p.height) for a, b in zip(p.texel(i, j), p.texel(k, j)))
        inside = sum(column_step(i, i + 1) for i in range(p.width - 1)) / (p.width - 1)
        across = column_step(p.width - 1, 0)
        check(across < 2.0 * inside, "%s tiles across: wrap step %.0f, mean step between columns %.0f"
              % (name, across, inside))
    terrain_world, terrain_faces, terrain_mapping = check_terrain(data_dir)
    statue, statue_faces, statue_mapping = check_statue(data_dir)

    # Seen from all round, no back face of the statue may be the nearest surface anywhere.
    statue_world = [turn(v) for v in statue]
    worst = 0.0
    for eye in [(0, 0, 60), (0, 0, -60), (60, 0, 0), (-60, 0, 0), (0, 60, 0.01), (0, -60, 0.01),
                (40, 35, 40), (-40, -35, 40), (-40, 30, -40), (40, -30, -40)]:
        drawn, back = visible_back_faces(statue_world, statue_faces, eye, (0, 0, 0))
        worst = max(worst, back / max(drawn, 1))
    check(worst < 0.002, "statue: visible back-face pixels from 10 directions at most %.4f of the "
          "drawn pixels" % worst)

    # From the eye's path no back face of the terrain may be the nearest surface.
    for eye_z in (-30.0, -107.5):
        frame = Frame(200, 150)
        draw_mesh(frame, look_at((0, -20, eye_z), (0, -30, -500), (0, 1, 0)), terrain_world,
                  terrain_faces, terrain_mapping, None, cull=False)
        back = sum(1 for k, q in enumerate(frame.depth) if q > 0 and frame.back[k])
        check(back == 0, "terrain seen from the eye at z %.1f: %d pixels of back faces" % (eye_z, back))

    if preview:
        os.makedirs(preview, exist_ok=True)
        sand = Picture(os.path.join(data_dir, "sand.png"))
        stone = Picture(os.path.join(data_dir, "tingenmin.png"))
        for label, eye_z in (("start", -30.0), ("middle", -68.75), ("end", -107.5)):
            frame = Frame(400, 300)
            view = look_at((0, -20, eye_z), (0, -30, -500), (0, 1, 0))
            culled = draw_mesh(frame, view, terrain_world, terrain_faces, terrain_mapping, sand)
            draw_sky(frame, sky_pictures, sky_faces)
            save(frame, os.path.join(preview, "terrain-%s.png" % label))
            shown = sum(1 for q in frame.depth if q > 0)
            lowest = [frame.depth[y * 400 + x] > 0 for y in range(180, 300) for x in range(400)]
            horizon = min((y for y in range(300) if frame.depth[y * 400 + 200] > 0), default=300)
            print("  terrain at eye z %.2f: %d faces culled, %.1f%% of the frame is terrain, its far "
                  "edge (under the sky) at row %d of 300" % (eye_z, culled, 100.0 * shown / 120000.0, horizon))
            check(all(lowest), "terrain covers the lowest 40%% of the view at eye z %.2f" % eye_z)
        view = look_at((0, 0, 40), (0, -30, -500), (0, 1, 0))
        for frames in (0, 90, 240):
            ax, ay, az = (0.5 * frames) % 360, (0.7 * frames) % 360, (0.8 * frames) % 360
            model = mat_mul(translate(0, -15, 5), mat_mul(rotate(180, 0, 0, 1), rotate(90, 1, 0, 0)))
            if frames:
                model = mat_mul(model, mat_mul(rotate(ax, 1, 0, 0), mat_mul(rotate(ay, 0, 1, 0), rotate(az, 0, 0, 1))))
            points = [apply(model, v) for v in statue]
            frame = Frame(400, 300)
            draw_mesh(frame, view, points, statue_faces, statue_mapping, stone)
            save(frame, os.path.join(preview, "medusa-frame%d.png" % frames))
        # Close-ups from the front and the side at rest.
        for label, eye in (("front", (0, 0, 45)), ("side", (45, 5, 0)), ("back", (0, 10, -45))):
            frame = Frame(300, 300)
            draw_mesh(frame, look_at(eye, (0, 0, 0), (0, 1, 0)), statue_world, statue_faces, statue_mapping, stone)
            save(frame, os.path.join(preview, "medusa-%s.png" % label))

    print("%d check(s) failed" % len(FAILURES) if FAILURES else "all checks passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
