#!/usr/bin/python3
"""Checks astrivel-export against the tools astronomers use: the FITS files it writes pass
fitsverify and read back in astropy with the picture's pixels, orientation and header values;
the PNG files decode to the pixels stretched as the program's automatic contrast shows them
(or, with --raw, the pixels as they are), line 0 at the top; inputs that are no image files
are named on stderr and give exit status 2 while the others are still written; existing
files are kept without --force; an output directory is made; two inputs that would be
written to one output are refused before anything is written.

Usage: check_export.py ASTRIVEL_EXPORT
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from astropy.io import fits

WIDTH, LINES = 192, 165
ASSUMED_ZONE = "does not record its picture stamp's time zone"


def image_file(note, exposure, focal, aperture, response):
    """An image file whose pixels differ from their neighbours, with a bright star
    off-centre near the top left, so that a flip or transposition shows."""
    y, x = np.mgrid[0:LINES, 0:WIDTH]
    pixels = ((x * 7 + y * 3) % 200).astype(np.uint8)
    pixels[20:23, 30:33] = 255
    header = (b"\x76" + note.encode().ljust(78) + b"%10d" % exposure + b"%#10.3f" % focal +
              b"%#10.3f" % aperture + b"%#10.3f" % response).ljust(192, b"\0")
    return pixels, pixels.tobytes() + header


def display_stretch(pixels):
    """The pixels as the display's automatic contrast maps them to 0-255: the first value
    whose running count passes 6336 pixels (20 %) is the background, the one passing 30500
    (96 %) the top, with a range of at least 4."""
    running = np.cumsum(np.bincount(pixels.ravel(), minlength=256))
    background = int(np.argmax(running > 6336))
    top = int(np.argmax(running > 30500))
    value_range = max(top - background, 4)
    d = pixels.astype(np.int32) - background
    return np.where(d < 0, 0, np.where(d >= value_range, 255, d * 255 // value_range)
                    ).astype(np.uint8)


def run(tool, *args, tz="UTC"):
    return subprocess.run([tool, *args], capture_output=True, text=True,
                          env=dict(os.environ, TZ=tz))


def check(condition, what):
    if not condition:
        print("FAILED:", what)
        sys.exit(1)


def png_grey_rows(data):
    """The rows of an 8-bit grey, non-interlaced PNG."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "PNG signature")
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = ihdr
    check((width, height, depth, colour, interlace) == (WIDTH, LINES, 8, 0, 0),
          "PNG is 192 x 165, 8-bit grey, not interlaced: %r" % (ihdr,))
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for line in range(height):
        start = line * (width + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + width])
        for i in range(width):
            left = row[i - 1] if i > 0 else 0
            up = previous[i]
            upper_left = previous[i - 1] if i > 0 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                row[i] = (row[i] + predictor) & 255
        rows.append(bytes(row))
        previous = row
    return np.frombuffer(b"".join(rows), dtype=np.uint8).reshape(LINES, WIDTH)


def main():
    tool = sys.argv[1]
    work = tempfile.mkdtemp(prefix="astrivel-export-")
    out = os.path.join(work, "out")
    os.mkdir(out)
    pixels, good = image_file("Picture taken 12/21/25 at 23:59:58", 6000, 80.0, 12.5, 25000.0)
    _, undated = image_file("M42 with the 80 mm", 150, 80.0, 12.5, 25000.0)
    names = {"M42.IMG": good, "NODATE": undated, "SHORT.IMG": good[:-1],
             "BADHEAD.IMG": good[:-192] + b"\x00" * 192}
    for name, content in names.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(content)
    inputs = [os.path.join(work, n) for n in names]

    result = run(tool, "-o", out, *inputs)
    check(result.returncode == 2, "exit status 2 with inputs that are no image files: %d %s" %
          (result.returncode, result.stderr))
    complaints = result.stderr.strip().splitlines()
    check(len(complaints) == 2 and "SHORT.IMG" in complaints[0] and
          "BADHEAD.IMG" in complaints[1], "one line naming each bad input: %r" % complaints)
    check(sorted(os.listdir(out)) == ["M42.fits", "NODATE.fits"], "written: %r" %
          sorted(os.listdir(out)))

    fits_path = os.path.join(out, "M42.fits")
    verify = subprocess.run(["fitsverify", "-q", "-e", fits_path], capture_output=True, text=True)
    check(verify.returncode == 0 and "verification OK" in verify.stdout,
          "fitsverify: " + verify.stdout + verify.stderr)

    with fits.open(fits_path) as hdus:
        header, data = hdus[0].header, hdus[0].data
        check(header["BITPIX"] == 8 and header["NAXIS"] == 2, "2-D BITPIX 8")
        check((header["NAXIS1"], header["NAXIS2"]) == (WIDTH, LINES), "192 x 165")
        check(data.dtype == np.uint8 and data.shape == (LINES, WIDTH), "pixel array")
        # FITS row 1 is the bottom of the picture: flipped back it is the image as shown.
        check(header["ROWORDER"] == "BOTTOM-UP", "ROWORDER")
        check(np.array_equal(data[::-1], pixels), "pixels and orientation")
        check(data[LINES - 1 - 21, 31] == 255, "the star near the top left stays there")
        expected = {"EXPTIME": 60.0, "FOCALLEN": 80.0 * 25.4, "APTAREA": 12.5 * 25.4 * 25.4,
                    "XPIXSZ": 13.75, "YPIXSZ": 16.0}
        for key, value in expected.items():
            check(abs(header[key] - value) < 1e-3, "%s = %r, not %r" % (key, header[key], value))
        check(header["INSTRUME"].strip() == "KV-9", "INSTRUME")
        check(header["DATE-OBS"] == "2025-12-21T23:59:58", "DATE-OBS " + header["DATE-OBS"])
        check("Picture taken 12/21/25 at 23:59:58" in str(header["COMMENT"]), "note COMMENT")
    with fits.open(os.path.join(out, "NODATE.fits")) as hdus:
        check("DATE-OBS" not in hdus[0].header, "no DATE-OBS without a picture stamp")
        check(hdus[0].header["EXPTIME"] == 1.5, "EXPTIME of the second file")

    # DATE-OBS is UTC: the stamp's local time is turned with the host's time zone, here five
    # hours behind, across midnight and the end of the day.
    eastern = os.path.join(work, "M42-EST.fits")
    result = run(tool, "-o", eastern, os.path.join(work, "M42.IMG"), tz="EST5")
    check(result.returncode == 0, "export in another time zone: " + result.stderr)
    with fits.open(eastern) as hdus:
        check(hdus[0].header["DATE-OBS"] == "2025-12-22T04:59:58",
              "DATE-OBS in UTC " + hdus[0].header["DATE-OBS"])

    # A file that records its stamp's zone (the program's saves do, after the header's text)
    # gives one DATE-OBS wherever it is exported; the file stays 31872 bytes.
    zoned = good[:-192 + 120] + b"UTC+09:00" + good[-192 + 129:]
    check(len(zoned) == len(good), "the zone takes no room of its own")
    with open(os.path.join(work, "TOKYO.IMG"), "wb") as f:
        f.write(zoned)
    for tz in ("UTC", "America/New_York", "Asia/Tokyo"):
        zoned_fits = os.path.join(work, "TOKYO-%s.fits" % tz.replace("/", "-"))
        result = run(tool, "-o", zoned_fits, os.path.join(work, "TOKYO.IMG"), tz=tz)
        check(result.returncode == 0, "export of a file with its zone: " + result.stderr)
        with fits.open(zoned_fits) as hdus:
            check(hdus[0].header["DATE-OBS"] == "2025-12-21T14:59:58",
                  "DATE-OBS by the file's zone under %s: %s" % (tz, hdus[0].header["DATE-OBS"]))
            check(ASSUMED_ZONE not in str(hdus[0].header["COMMENT"]), "no note of an assumed zone")
    with fits.open(fits_path) as hdus:
        check(ASSUMED_ZONE in str(hdus[0].header["COMMENT"]),
              "a file without its zone says whose zone DATE-OBS assumed")

    # Existing files stay unless --force is given.
    before = open(fits_path, "rb").read()
    result = run(tool, "-o", fits_path, os.path.join(work, "NODATE"))
    check(result.returncode == 1 and "exists" in result.stderr, "refuses to replace: " +
          result.stderr)
    check(open(fits_path, "rb").read() == before, "the existing file is unchanged")
    result = run(tool, "--force", "-o", fits_path, os.path.join(work, "NODATE"))
    check(result.returncode == 0, "--force replaces: " + result.stderr)
    with fits.open(fits_path) as hdus:
        check(hdus[0].header["EXPTIME"] == 1.5, "replaced by the second image")
    check(not [n for n in os.listdir(out) if n not in ("M42.fits", "NODATE.fits")],
          "no temporary files left: %r" % os.listdir(out))

    # PNG beside the input: 8-bit grey, line 0 at the top, stretched as the display shows
    # the image; with --raw the values as they are.
    result = run(tool, "--format", "png", os.path.join(work, "M42.IMG"))
    check(result.returncode == 0, "PNG export: " + result.stderr)
    with open(os.path.join(work, "M42.png"), "rb") as f:
        stretched = png_grey_rows(f.read())
    check(np.array_equal(stretched, display_stretch(pixels)), "PNG stretched, line 0 at the top")
    check(stretched[21, 31] == 255 and stretched.min() == 0, "black sky, white star")
    raw_png = os.path.join(work, "raw", "M42.png")
    result = run(tool, "--format", "png", "--raw", "-o", os.path.join(work, "raw") + "/",
                 os.path.join(work, "M42.IMG"))
    check(result.returncode == 0, "raw PNG into a new directory: " + result.stderr)
    with open(raw_png, "rb") as f:
        check(np.array_equal(png_grey_rows(f.read()), pixels), "raw PNG pixels")
    result = run(tool, "--raw", os.path.join(work, "M42.IMG"))
    check(result.returncode == 2, "--raw without PNG is a usage error")

    # Two inputs with one output are refused, with --force too, and nothing is written.
    os.mkdir(os.path.join(work, "other"))
    shutil.copy(os.path.join(work, "NODATE"), os.path.join(work, "other", "M42.IMG"))
    shared = os.path.join(work, "shared")
    for extra in ([], ["--force"]):
        result = run(tool, *extra, "-o", shared, os.path.join(work, "M42.IMG"),
                     os.path.join(work, "other", "M42.IMG"))
        check(result.returncode == 2 and "both be written to" in result.stderr,
              "two inputs for one output: %d %r" % (result.returncode, result.stderr))
        check(not os.path.exists(shared), "nothing written for them")

    # An output that names the image file itself (a typed -o, or an image file whose name
    # already ends in .fits or .png) never replaces it, even with --force.
    image = os.path.join(work, "M42.IMG")
    for args in (["-o", image, image], ["-o", os.path.join(work, ".", "M42.IMG"), image]):
        result = run(tool, "--force", *args)
        check(result.returncode == 1 and "M42.IMG" in result.stderr,
              "refuses to write over its input: %d %r" % (result.returncode, result.stderr))
        check(open(image, "rb").read() == good, "the image file is unchanged")
    misnamed = os.path.join(work, "M42.png")
    shutil.copy(image, misnamed)
    result = run(tool, "--force", "--format", "png", misnamed)
    check(result.returncode == 1 and open(misnamed, "rb").read() == good,
          "an image file named like its output is kept: %r" % result.stderr)

    result = run(tool, "--format", "jpeg", inputs[0])
    check(result.returncode == 2, "unknown format is a usage error")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
