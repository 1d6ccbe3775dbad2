"""Prints what a screen reader can read of one program through AT-SPI: a line per object, indented
by its depth, with its role, name and description. Runs on the session bus of its environment.
Usage: accessible_tree.py PID"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def show(node, depth):
    print(f"{'  ' * depth}{node.get_role_name()} | {node.get_name()} | {node.get_description()}")
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            show(child, depth + 1)


desktop = Atspi.get_desktop(0)
for index in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(index)
    if application is not None and application.get_process_id() == int(sys.argv[1]):
        show(application, 0)
