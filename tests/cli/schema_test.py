#!/usr/bin/python3
"""Every command's --json output, in both languages and with names that are not UTF-8,
against its schema in res/schema; and the *_bytes members give back the names' bytes.
Usage: schema_test.py BRINDLE_CLI SCHEMA_DIR"""
import base64
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

cli, schema_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what, file=sys.stderr)


validators = {}
for command in ("show", "list", "same", "check"):
    with open(os.path.join(schema_dir, command + ".json"), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validators[command] = jsonschema.Draft202012Validator(schema)


def tic(*lines):
    return b"".join(line + b"\r\n" for line in lines)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def names_with_bytes(value, found):
    """Every (text, raw bytes) pair of a *_bytes member, anywhere in the output."""
    if isinstance(value, dict):
        for key, member in value.items():
            if key.endswith("_bytes"):
                found.append((value[key[: -len("_bytes")]], base64.b64decode(member)))
            else:
                names_with_bytes(member, found)
    elif isinstance(value, list):
        for member in value:
            names_with_bytes(member, found)
    return found


with tempfile.TemporaryDirectory() as work:
    work_b = work.encode()
    inbound = os.path.join(work_b, b"in")
    files = os.path.join(work_b, b"files")
    os.makedirs(os.path.join(inbound, b"sub\xff"))
    os.makedirs(os.path.join(inbound, b"plain"))
    os.makedirs(files)
    write(os.path.join(files, b"GOOD.ZIP"), b"hello")
    write(os.path.join(files, b"orphan\xe9.zip"), b"x")
    write(os.path.join(files, b"\xd4\xc0\xc9\xcb.ZIP"), b"abc")
    write(os.path.join(inbound, b"good.tic"),
          tic(b"Area FIDONEWS", b"File GOOD.ZIP", b"Size 5", b"Crc 3610A686", b"Desc \x8d\xae"))
    write(os.path.join(inbound, b"caf\xe9.tic"), tic(b"Area \xcf", b"File GOOD.ZIP", b"Size 5 kB"))
    write(os.path.join(inbound, b"gone.tic"), tic(b"File GONE.ZIP", b"Crc ZZ", b"Size x"))
    write(os.path.join(inbound, b"cp866.tic"), tic(b"File \x94\x80\x89\x8b.ZIP", b"Size 3"))
    write(os.path.join(inbound, b"bare.tic"), tic(b"Ldesc one", b"Ldesc two"))
    for language in (0, 1):
        config = os.path.join(work_b, b"brindle%d.reg" % language)
        write(config, b"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"
              b'"FilePath"="' + files + b'/"\r\n"Language"=dword:%08x\r\n' % language)
        runs = {
            "show": [["show", "good.tic"], ["show", b"caf\xe9.tic", "gone.tic", "cp866.tic",
                                             "bare.tic"], ["show", "missing.tic"]],
            "list": [["list"], ["list", "sub\xff".encode("latin-1")]],
            "same": [["same", b"caf\xe9.tic"], ["same", "cp866.tic"], ["same", "bare.tic"]],
            "check": [["check"]],
        }
        for command, argument_lists in runs.items():
            for arguments in argument_lists:
                what = "language %d: %r" % (language, arguments)
                run = subprocess.run([cli, "--config", config, "--json"] + arguments,
                                     cwd=inbound, capture_output=True)
                try:
                    document = json.loads(run.stdout)
                except ValueError as e:
                    fail("%s: not JSON (%s): %r" % (what, e, run.stdout))
                    continue
                errors = list(validators[command].iter_errors(document))
                for error in errors:
                    fail("%s: %s at %s" % (what, error.message, list(error.absolute_path)))
                for text, raw in names_with_bytes(document, []):
                    if text != raw.decode("utf-8", "replace"):
                        fail("%s: %r is not the text of %r" % (what, text, raw))
                if language == 1:
                    english = subprocess.run([cli, "--config", config.replace(b"1.reg", b"0.reg"),
                                              "--json"] + arguments, cwd=inbound,
                                             capture_output=True)
                    if english.stdout != run.stdout and command != "check":
                        fail("%s: differs from English" % what)
    # The names that are not UTF-8 carry their bytes, where each command names them.
    config = os.path.join(work_b, b"brindle0.reg")

    def raw_names(*arguments):
        run = subprocess.run([cli, "--config", config, "--json"] + list(arguments), cwd=inbound,
                             capture_output=True)
        return {raw for _, raw in names_with_bytes(json.loads(run.stdout), [])}

    for arguments, expected in [
        (["list"], {b"caf\xe9.tic", b"sub\xff"}),
        (["show", b"caf\xe9.tic"], {b"caf\xe9.tic"}),
        (["same", "good.tic"], {b"caf\xe9.tic"}),
        (["show", "cp866.tic"], {b"\xd4\xc0\xc9\xcb.ZIP"}),
        (["check"], {b"caf\xe9.tic", b"orphan\xe9.zip"}),
    ]:
        got = raw_names(*arguments)
        if got != expected:
            fail("%r: bytes of %r, expected %r" % (arguments, got, expected))

sys.exit(1 if failures else 0)
