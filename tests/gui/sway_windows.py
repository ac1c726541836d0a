"""The windows of one program in sway's layout tree (swaymsg -t get_tree on standard input),
one line each, from the bottom of the stack to its top:
    ID X Y WIDTH HEIGHT FOCUSED SHELL BORDER TITLE
X, Y, WIDTH and HEIGHT are the window's own area on the screen (without sway's border); FOCUSED
is 1 for the window that has the keyboard, 0 otherwise; SHELL is xdg_shell for a native Wayland
window, xwayland for an X11 one; BORDER is what sway draws around it (normal: a title bar,
pixel: a line, none, or csd: the window draws its own). Only windows on screen are listed.
    python3 sway_windows.py APP_ID < tree.json
"""
import json
import sys


def windows(node, app_id):
    # Tiled children first, then the floating ones in their stacking order (the last on top).
    if node.get("app_id") == app_id and node.get("visible"):
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from windows(child, app_id)


def main():
    app_id = sys.argv[1]
    for node in windows(json.load(sys.stdin), app_id):
        rect, inner = node["rect"], node["window_rect"]
        print(node["id"], rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"],
              inner["height"], 1 if node.get("focused") else 0, node.get("shell", "-"),
              node.get("border", "-"), node.get("name") or "")


if __name__ == "__main__":
    main()
