#!/usr/bin/python3
"""Reads Tarvel through the desktop's accessibility bus, as a screen reader does.

  a11y-listen.py listen   prints every focus move, rename and check as it happens
  a11y-listen.py tree     prints Tarvel's objects: role, name, states and actions
"""
import sys

import pyatspi

SHOWN_STATES = {
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_CHECKABLE: "checkable",
    pyatspi.STATE_SENSITIVE: "sensitive",
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_SELECTED: "selected",
}


def describe(obj):
    try:
        states = obj.getState()
        shown = [n for s, n in SHOWN_STATES.items() if states.contains(s)]
        if not states.contains(pyatspi.STATE_SENSITIVE):
            shown.append("INSENSITIVE")
        try:
            action = obj.queryAction()
            actions = [action.getName(i) for i in range(action.nActions)]
        except NotImplementedError:
            actions = []
        return "%s %r [%s]%s" % (obj.getRoleName(), obj.name, " ".join(shown),
                                 " actions=" + ",".join(actions) if actions else "")
    except Exception as error:  # an object gone while being read
        return "<gone: %s>" % error


menus_shown = set()


def show_menu_of(obj):
    """Qt lists no popup among an application's children: the menu is found from a focus."""
    while obj is not None and obj.getRole() not in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU):
        obj = obj.parent
    if obj is not None and obj.name not in menus_shown:
        menus_shown.add(obj.name)
        print("--- the open menu", flush=True)
        walk(obj, 1)
        print("---", flush=True)


def on_event(event):
    if event.type.startswith("object:state-changed:focused") and not event.detail1:
        return
    if event.type.startswith("object:state-changed:checked") and not event.detail1:
        return
    print("%s: %s" % (event.type, describe(event.source)), flush=True)
    if event.type.startswith("focus"):
        try:
            show_menu_of(event.source)
        except Exception as error:
            print("<menu gone: %s>" % error, flush=True)


def walk(obj, depth=0):
    print("  " * depth + describe(obj), flush=True)
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1)


def main():
    if sys.argv[1:] == ["listen"]:
        pyatspi.Registry.registerEventListener(
            on_event, "object:state-changed:focused", "object:state-changed:checked",
            "object:property-change:accessible-name", "focus:")
        print("listening", flush=True)
        pyatspi.Registry.start()
    elif sys.argv[1:] == ["tree"]:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name.lower().startswith("tarvel"):
                walk(app)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
