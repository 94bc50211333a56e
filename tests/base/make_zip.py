"""Writes a ZIP archive with Python's zipfile.

    make_zip.py out.zip METHOD:NAME:FILE ...

METHOD is stored or deflated; each FILE becomes the member NAME.
"""
import sys
import zipfile

METHODS = {'stored': zipfile.ZIP_STORED, 'deflated': zipfile.ZIP_DEFLATED}

with zipfile.ZipFile(sys.argv[1], 'w') as archive:
    for member in sys.argv[2:]:
        method, name, path = member.split(':', 2)
        archive.write(path, name, compress_type=METHODS[method])
