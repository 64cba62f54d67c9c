#!/usr/bin/env python3
"""Reads an Audio Unit bundle's Info.plist as macOS does (plistlib) and fails
unless it describes one effect component as hosts need it: type aufx, a
subtype and a manufacturer code of four characters (the manufacturer's with an
upper-case letter, as auval asks), a name "<maker>: qvfx_hipass", the version
in the 0xMMMMmmDD form, the factory the module exports, sandbox safe, tagged
Effects and Filter.

    check_component_plist.py INFO_PLIST FACTORY VERSION
"""
import plistlib
import sys


def fail(message):
    sys.exit(f"{sys.argv[1]}: {message}")


def main():
    path, factory, version = sys.argv[1:4]
    with open(path, "rb") as file:
        plist = plistlib.load(file)
    for key, value in (("CFBundlePackageType", "BNDL"), ("CFBundleExecutable", "qvfx_hipass"),
                       ("CFBundleVersion", version), ("CFBundleShortVersionString", version)):
        if plist.get(key) != value:
            fail(f"{key} is {plist.get(key)!r}, expected {value!r}")
    components = plist.get("AudioComponents")
    if not isinstance(components, list) or len(components) != 1:
        fail(f"AudioComponents is {components!r}, expected one component")
    component = components[0]
    major, minor, patch = (int(part) for part in version.split("."))
    expected = {
        "type": "aufx",
        "factoryFunction": factory,
        "sandboxSafe": True,
        "tags": ["Effects", "Filter"],
        "version": major << 16 | minor << 8 | patch,
    }
    for key, value in expected.items():
        if component.get(key) != value:
            fail(f"the component's {key} is {component.get(key)!r}, expected {value!r}")
    for key in ("subtype", "manufacturer"):
        code = component.get(key)
        if not isinstance(code, str) or len(code.encode("ascii")) != 4:
            fail(f"the component's {key} is {code!r}, not a four-character code")
    if not any(c.isupper() for c in component["manufacturer"]):
        fail(f"the manufacturer code {component['manufacturer']!r} has no upper-case letter")
    maker, _, unit = component.get("name", "").partition(": ")
    if not maker or unit != "qvfx_hipass":
        fail(f"the component's name is {component.get('name')!r}, expected '<maker>: qvfx_hipass'")
    print(f"{path}: {component['type']} {component['subtype']} {component['manufacturer']} "
          f"'{component['name']}' version {component['version']:#x}, factory {factory}")


main()
