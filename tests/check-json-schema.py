#!/usr/bin/env python3
"""rure4-cli --json against its documented schema.

Runs every command that takes --json against simulated devices (rure4-sim
--devices 3, the second out of program mode, the third with firmware 4e),
and checks that each run prints exactly one JSON document on standard
output, that the document is valid against packaging/json/rure4-cli.schema.json,
that its "status" is the exit status, and that no raw control character is in
the output. Also checks that the manual page describes every field the
schema names.

  check-json-schema.py CLI SIM SCHEMA MANPAGE

The schema is read with Python's json module and checked by the small
validator below, which knows the keywords the schema uses.
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


class Validator:
    TYPES = {
        "object": lambda v: isinstance(v, dict),
        "array": lambda v: isinstance(v, list),
        "string": lambda v: isinstance(v, str),
        "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
        "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
        "boolean": lambda v: isinstance(v, bool),
        "null": lambda v: v is None,
    }
    KNOWN = {"$schema", "$id", "$defs", "title", "description", "type", "const", "enum",
             "required", "properties", "additionalProperties", "items", "$ref", "oneOf",
             "allOf", "minimum", "pattern"}

    def __init__(self, root):
        self.root = root

    def resolve(self, reference):
        if not reference.startswith("#/"):
            raise ValueError("only local references: " + reference)
        node = self.root
        for part in reference[2:].split("/"):
            node = node[part]
        return node

    def errors(self, schema, value, where="$"):
        """Every way value breaks schema, as texts."""
        unknown = set(schema) - self.KNOWN
        if unknown:
            raise ValueError("the validator does not know " + ", ".join(sorted(unknown)))
        found = []
        if "$ref" in schema:
            found += self.errors(self.resolve(schema["$ref"]), value, where)
        for part in schema.get("allOf", []):
            found += self.errors(part, value, where)
        if "oneOf" in schema:
            each = [self.errors(part, value, where) for part in schema["oneOf"]]
            matching = sum(1 for errors in each if not errors)
            if matching != 1:
                found.append("%s: matches %d of the oneOf schemas, not 1" % (where, matching))
            if matching == 0:
                # What keeps it from the nearest.
                found += min(each, key=len)
        if "type" in schema:
            types = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
            if not any(self.TYPES[kind](value) for kind in types):
                found.append("%s: %r is not %s" % (where, value, " or ".join(types)))
                return found
        if "const" in schema and value != schema["const"]:
            found.append("%s: %r is not %r" % (where, value, schema["const"]))
        if "enum" in schema and value not in schema["enum"]:
            found.append("%s: %r is none of %r" % (where, value, schema["enum"]))
        if "minimum" in schema and isinstance(value, int) and value < schema["minimum"]:
            found.append("%s: %r is below %r" % (where, value, schema["minimum"]))
        if "pattern" in schema and isinstance(value, str) and not re.search(schema["pattern"], value):
            found.append("%s: %r does not match %s" % (where, value, schema["pattern"]))
        if isinstance(value, dict):
            for name in schema.get("required", []):
                if name not in value:
                    found.append("%s: %s is missing" % (where, name))
            properties = schema.get("properties", {})
            for name, member in value.items():
                if name in properties:
                    found += self.errors(properties[name], member, where + "." + name)
                elif schema.get("additionalProperties", True) is False:
                    found.append("%s: %s is not in the schema" % (where, name))
        if isinstance(value, list) and "items" in schema:
            for index, item in enumerate(value):
                found += self.errors(schema["items"], item, "%s[%d]" % (where, index))
        return found


def property_names(node):
    """Every property name the schema describes."""
    names = set()
    if isinstance(node, dict):
        names |= set(node.get("properties", {}) if isinstance(node.get("properties"), dict) else {})
        for member in node.values():
            names |= property_names(member)
    elif isinstance(node, list):
        for member in node:
            names |= property_names(member)
    return names


def raw_controls(data):
    """Characters a terminal would act on, left raw in the output."""
    text = data.decode("utf-8")
    return sorted({"U+%04X" % ord(c) for c in text
                   if (ord(c) < 0x20 and c not in "\n") or 0x7f <= ord(c) <= 0x9f
                   or c in "\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"})


def check_station_status(cli, environment, folder, validator):
    """A station's /status.json (--serve) against stationStatusDocument."""
    station = subprocess.Popen([cli, "get", "--watch", "-o", os.path.join(folder, "station"),
                                "--serve", "0"], env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        address = None
        for line in station.stderr:
            found = re.search(rb"served on http://([0-9.]+:[0-9]+)/", line)
            if found:
                address = found.group(1).decode()
                break
        if not address:
            fail("--serve: the station said no address")
            return
        # Waits for the units in program mode to be done, at most a generous bound.
        document = None
        for _ in range(600):
            with urllib.request.urlopen("http://%s/status.json" % address, timeout=30) as answer:
                document = json.loads(answer.read().decode("utf-8"))
            if document["session"]["done"] >= 2:
                break
            time.sleep(0.2)
        schema = {"$ref": "#/$defs/stationStatusDocument"}
        for error in validator.errors(schema, document):
            fail("/status.json: %s" % error)
        if document["session"]["done"] < 2:
            fail("/status.json: the units were not done: %r" % document)
        print("ok: get --watch --serve: /status.json")
    finally:
        station.send_signal(signal.SIGINT)
        station.communicate(timeout=120)


def main():
    cli, simulator, schema_path, manual_page = sys.argv[1:5]
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    validator = Validator(schema)

    # The manual page describes every field, each as a tagged paragraph in
    # bold, under JSON OUTPUT.
    with open(manual_page, encoding="utf-8") as page_file:
        page = page_file.read()
    section = page.split(".SH JSON OUTPUT", 1)
    if len(section) != 2:
        fail("the manual page has no JSON OUTPUT section")
        section = ["", ""]
    described = section[1].split("\n.SH ", 1)[0]
    for name in sorted(property_names(schema)):
        if "\\fB%s\\fR" % name.replace("-", "\\-") not in described:
            fail("the manual page's JSON OUTPUT does not describe " + name)
    version = schema["$defs"]["schema"]["const"]
    if '"schema": %d' % version not in described.replace("\\(dq", '"'):
        fail('the manual page does not give "schema": %d' % version)

    sim = subprocess.Popen([simulator, "--devices", "3", "--revision", "f,f,e",
                            "--unit", "2", "--out-of-program-mode"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        first = sim.stdout.readline().decode().strip()
        if not first.startswith("RURE4_SYSROOT="):
            fail("the simulator did not start: " + first)
            return
        with tempfile.TemporaryDirectory() as folder:
            # The line record of the runs, in the folder.
            environment = dict(os.environ, RURE4_SYSROOT=first.split("=", 1)[1],
                               RURE4_RECORD="sqlite:" + os.path.join(folder, "line.sqlite"))
            # Nothing of the runs goes into the user's data folder.
            environment["XDG_DATA_HOME"] = os.path.join(folder, "data")
            settings = os.path.join(folder, "front-door.rure4")
            with open(settings, "w", encoding="utf-8") as out:
                out.write("[RURe4 SETTINGS FILES]\n\nMemory003 = 6\nMemory004 = 12\nnot a line\n")
            other = os.path.join(folder, "back-door.rira3")
            with open(other, "w", encoding="utf-8") as out:
                out.write("[RIRa3 SETTINGS FILES]\n\nMemory004 = 9\n")
            runs = [
                ["list"],
                ["list", "--all-ports"],
                ["identify", "--all"],
                ["identify", "--port", "ttyUSB2"],
                ["get", "--port", "ttyUSB0"],
                ["get", "--all", "-o", os.path.join(folder, "units")],
                ["send", "--all", settings],
                ["send", "--port", "ttyUSB0", "--verify", settings],
                ["diff", "--port", "ttyUSB0", settings],
                ["diff", settings, other],
                ["diff", settings, settings],
                ["check", settings],
                ["check", other],
                ["reset", "--all", "--yes"],
                ["update-firmware", "--port", "ttyUSB0"],
                ["history", "SIM0001"],
                ["history", "SIM0001", "-o", os.path.join(folder, "last-held.rure4")],
                ["line-report"],
                ["line-report", "--since", "2026-01-01", "--station", "bench-1"],
                ["record", "check"],
                ["record", "sync"],
            ]
            units = []
            for arguments in runs:
                name = " ".join(arguments[:1] + [a for a in arguments[1:] if a.startswith("-")
                                                 or a in ("check", "sync")])
                run = subprocess.run([cli] + arguments + ["--json"], env=environment,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
                try:
                    document = json.loads(run.stdout.decode("utf-8"))
                except ValueError as error:
                    fail("%s: not one JSON document: %s\n%s" % (name, error, run.stdout))
                    continue
                for error in validator.errors(schema, document):
                    fail("%s: %s" % (name, error))
                if document.get("status") != run.returncode:
                    fail("%s: status %r, exit status %d" % (name, document.get("status"),
                                                            run.returncode))
                controls = raw_controls(run.stdout)
                if controls:
                    fail("%s: raw %s in the output" % (name, ", ".join(controls)))
                units += [(document["command"], unit) for unit in document.get("units", [])]
                print("ok: %s (exit %d)" % (name, run.returncode))

            check_station_status(cli, environment, folder, validator)

        # A run that prints one line per unit prints each unit's object with
        # schema, command and the time it was done added: every unit seen
        # above, so made, is one.
        for command, unit in units:
            line = dict(unit, schema=version, command=command, time=unit.get("started"))
            for error in validator.errors(schema, line):
                fail("%s: the unit's line: %s" % (command, error))
    finally:
        sim.stdin.write(b"q\n")
        sim.stdin.close()
        sim.wait(timeout=60)


if __name__ == "__main__":
    main()
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
