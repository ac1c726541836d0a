"""Whether a skinned window on a screenshot is cut to its mask at the corners: for each corner
of the mask picture that is cut (the key colour, magenta), the cut pixels along the corner's
diagonal must show the desktop's background on the screenshot, and the window's own pixels
just inside the outline must not.
    python3 mask_corners.py MASK SHOT X Y BACKGROUND
MASK is a skin picture of the program folder (its first 32 bytes scrambled), SHOT a screenshot,
X Y the window's top-left corner on it, BACKGROUND what is behind the window: the desktop's
colour as RRGGBB, or a screenshot of the same screen without the window. Prints what it compared; exit code 1 when a pixel is wrong or fewer than two corners are cut, 2 on bad input.
Pictures are read through ImageMagick's convert.
"""
import hashlib
import os
import subprocess
import sys

KEY = (255, 0, 255)
# The scrambling of skin picture files: the first 32 bytes XOR-ed with this digest.
SCRAMBLE = hashlib.sha256(b"OMBRIX skin mask").digest()


def unscrambled(path):
    data = bytearray(open(path, "rb").read())
    for i in range(min(len(SCRAMBLE), len(data))):
        data[i] ^= SCRAMBLE[i]
    return bytes(data)


def pixels(source, data=None, crop=None):
    """(width, height, rows of (r, g, b)) of a picture, through a binary PPM from convert."""
    command = ["convert", source]
    if crop:
        command += ["-crop", crop, "+repage"]
    command += ["-depth", "8", "ppm:-"]
    ppm = subprocess.run(command, input=data, capture_output=True, check=True).stdout
    fields, position = [], 0
    while len(fields) < 4:  # P6, width, height, maximum; each followed by white space
        while ppm[position:position + 1].isspace():
            position += 1
        start = position
        while not ppm[position:position + 1].isspace():
            position += 1
        fields.append(ppm[start:position])
    position += 1
    width, height = int(fields[1]), int(fields[2])
    body = ppm[position:]
    rows = [[tuple(body[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    mask_path, shot, left, top, background = sys.argv[1:]
    left, top = int(left), int(top)
    width, height, mask = pixels("bmp:-", unscrambled(mask_path))
    if os.path.isfile(background):
        _, _, behind = pixels(background, crop=f"{width}x{height}+{left}+{top}")
    else:
        colour = tuple(int(background[i:i + 2], 16) for i in (0, 2, 4))
        behind = [[colour] * width for _ in range(height)]
    # A crop that reaches past the screenshot's edge comes back smaller.
    shown_width, shown_height, screen = pixels(shot, crop=f"{width}x{height}+{left}+{top}")
    if left < 0 or top < 0 or (shown_width, shown_height) != (width, height):
        print(f"the window {width}x{height} at {left},{top} is not inside the screenshot")
        return 1
    wrong, corners = 0, 0
    for name, (x0, y0, dx, dy) in {"top-left": (0, 0, 1, 1),
                                   "top-right": (width - 1, 0, -1, 1),
                                   "bottom-left": (0, height - 1, 1, -1),
                                   "bottom-right": (width - 1, height - 1, -1, -1)}.items():
        if mask[y0][x0] != KEY:
            print(f"{name}: not cut in the mask")
            continue
        corners += 1
        steps = 0
        while steps < min(width, height) and mask[y0 + steps * dy][x0 + steps * dx] == KEY:
            steps += 1
        outside = [(x0 + i * dx, y0 + i * dy) for i in range(steps)]
        inside = [(x0 + i * dx, y0 + i * dy) for i in range(steps + 1, steps + 4)]
        bad_out = [(x, y) for x, y in outside if screen[y][x] != behind[y][x]]
        bad_in = [(x, y) for x, y in inside if screen[y][x] == behind[y][x]]
        state = "cut" if not bad_out and not bad_in else "WRONG"
        print(f"{name}: {steps} pixels outside the outline, {state}")
        for x, y in bad_out:
            print(f"  outside {x},{y} shows {screen[y][x]}, not what is behind: {behind[y][x]}")
        for x, y in bad_in:
            print(f"  inside {x},{y} shows what is behind the window")
        wrong += len(bad_out) + len(bad_in)
    if corners < 2:
        print("fewer than two corners are cut in the mask")
        return 1
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
