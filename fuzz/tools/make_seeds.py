#!/usr/bin/python3
# Writes the real-size seeds of the fuzz corpora that are made rather than
# taken from test data: images of the sizes skins use, a sound, a text and an
# archive of real length, each prefixed as its target reads it. Run from the
# repository root; cjpeg (libjpeg-turbo-progs) makes the JPEGs. The files are
# kept in the repository: this only documents how they were made.
import gzip
import io
import math
import os
import random
import struct
import subprocess
import tarfile
import zlib

C = "fuzz/corpus/"
rng = random.Random(44)


def put(target, name, data):
    os.makedirs(C + target, exist_ok=True)
    with open(C + target + "/" + name, "wb") as f:
        f.write(data)


# ---- PNG ----------------------------------------------------------------------
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, colour_type, depth, pixel, interlaced=False, extra=b""):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bits = channels * depth

    def row_bytes(xs, y):
        out = 0
        nbits = 0
        data = bytearray()
        for x in xs:
            for value in pixel(x, y):
                out = (out << depth) | (value & ((1 << depth) - 1))
                nbits += depth
                while nbits >= 8:
                    nbits -= 8
                    data.append((out >> nbits) & 0xFF)
        if nbits:
            data.append((out << (8 - nbits)) & 0xFF)
        return bytes(data)

    raw = bytearray()
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, width, dx))
        if not xs:
            continue
        for y in range(y0, height, dy):
            filt = y % 5
            line = row_bytes(xs, y)
            bpp = max(1, bits // 8)
            if filt == 1:   # sub
                line = bytes((line[i] - (line[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(len(line)))
            else:
                filt = 0
            raw += bytes([filt]) + line
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


def photo(x, y):
    r = int(127 + 120 * math.sin(x / 23.0) * math.cos(y / 31.0)) + rng.randrange(-6, 7)
    g = int(127 + 120 * math.sin((x + y) / 40.0)) + rng.randrange(-6, 7)
    b = (x * 255 // 255 + y) // 2 + rng.randrange(-6, 7)
    return [max(0, min(255, v)) for v in (r, g, b)]


rgba = png(256, 192, 6, 8, lambda x, y: photo(x, y) + [255 if (x // 16 + y // 16) % 3 else 128])
palette = bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) & 0xFF))
pal_png = png(300, 200, 3, 8, lambda x, y: [(x // 3 + y // 2 + rng.randrange(3)) & 0xFF], interlaced=True,
              extra=chunk(b"PLTE", palette) + chunk(b"tRNS", bytes(range(0, 256, 2))))
grey16 = png(160, 120, 0, 16, lambda x, y: [(x * 400 + y * 120 + rng.randrange(256)) & 0xFFFF],
             extra=chunk(b"gAMA", struct.pack(">I", 45455)))
put("png_fuzz", "photo_rgba_256x192.png", rgba)
put("png_fuzz", "palette_interlaced_300x200.png", pal_png)
put("png_fuzz", "grey16_160x120.png", grey16)

# ---- JPEG ---------------------------------------------------------------------
def ppm(width, height):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes(photo(x, y))
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels)


source = ppm(480, 360)


def cjpeg(*args):
    return subprocess.run(["cjpeg"] + list(args), input=source, stdout=subprocess.PIPE, check=True).stdout


baseline = cjpeg("-quality", "85")
progressive = cjpeg("-quality", "80", "-progressive")
grey = cjpeg("-quality", "75", "-grayscale", "-restart", "4")
# jpeg_fuzz: mode byte (bit 0 fitted to the next two bytes, bit 1 through a data file).
put("jpeg_fuzz", "photo_480x360_memory", b"\x00\x00\x00" + baseline)
put("jpeg_fuzz", "photo_480x360_file", b"\x02\x00\x00" + baseline)
put("jpeg_fuzz", "progressive_480x360_file_fitted", b"\x03\x28\x1e" + progressive)
put("jpeg_fuzz", "grey_restart_480x360_file", b"\x02\x00\x00" + grey)

# ---- PCX ----------------------------------------------------------------------
def pcx(width, height):
    header = bytearray(128)
    struct.pack_into("<BBBBHHHHHH", header, 0, 10, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72)
    header[65] = 1
    struct.pack_into("<HH", header, 66, width + (width & 1), 1)
    body = bytearray()
    for y in range(height):
        line = [((x // 7) ^ (y // 5)) & 0xFF if (x + y) % 11 else rng.randrange(256) for x in range(width)]
        if width & 1:
            line.append(0)
        x = 0
        while x < len(line):
            run = 1
            while x + run < len(line) and line[x + run] == line[x] and run < 63:
                run += 1
            if run > 1 or line[x] >= 0xC0:
                body += bytes([0xC0 | run, line[x]])
            else:
                body.append(line[x])
            x += run
    return bytes(header) + bytes(body) + b"\x0c" + palette


put("pcx_fuzz", "pattern_320x200", pcx(320, 200))

# ---- raw image record ----------------------------------------------------------
def raw(width, height):
    data = b"marnrawimg" + b"\x01" + struct.pack("<HH", width, height)
    for y in range(height):
        for x in range(width):
            r, g, b = photo(x, y)
            data += bytes([b, g, r, 255 if x % 9 else 100])
    return data


raw_image = raw(128, 96)
put("raw_image_fuzz", "photo_128x96", b"\x00" + raw_image)

# ---- image loading as skins do it ---------------------------------------------
# image_load_fuzz: suffix and path byte, width and height indexes, settings byte.
put("image_load_fuzz", "png_own_size", b"\x00\x00\x00\x00" + pal_png)
put("image_load_fuzz", "png_palette_to_100x33", b"\x00\x08\x07\x35" + pal_png)
put("image_load_fuzz", "jpeg_to_640x255", b"\x01\x0a\x09\x00" + baseline)
put("image_load_fuzz", "pcx_no_suffix", b"\x04\x00\x00\x10" + pcx(320, 200))
put("image_load_fuzz", "raw_cached", b"\x0b\x00\x00\x21" + raw_image)
put("image_load_fuzz", "png_cached_scaled", b"\x08\x06\x08\x05" + grey16)
# Width 32767: create rounds it up to the stride 32768, which no size field holds.
put("image_load_fuzz", "regression_width_32767", b"\x00\x0e\x02\x00" +
    png(4, 3, 2, 8, lambda x, y: [x * 60, y * 80, 200]))

# ---- image sets ---------------------------------------------------------------
def piece(index, suffix, data):
    return bytes([index, suffix]) + struct.pack("<H", len(data)) + data


def solid(w, h, seed):
    return png(w, h, 6, 8, lambda x, y: [(seed * 40 + x * 9) & 0xFF, (y * 13) & 0xFF, seed * 20, 255 - (x + y) % 64])


nine = [(11, 16, 16), (12, 16, 16), (13, 16, 16), (14, 16, 16), (7, 40, 16), (9, 40, 16), (0, 16, 30),
        (5, 16, 30), (2, 60, 40)]
put("image_set_fuzz", "nine_slice", b"\x00\x50\x3c\x00" +
    b"".join(piece(i, 0, solid(w, h, i)) for i, w, h in nine) + piece(15, 0, solid(12, 12, 15)))
put("image_set_fuzz", "three_across_stretched", b"\x04\x80\x10\x21" +
    piece(1, 0, solid(10, 24, 1)) + piece(3, 0, solid(50, 24, 3)) + piece(6, 1, raw(10, 24)))
put("image_set_fuzz", "single_with_overlays", b"\x81\x30\x30\x32" + piece(4, 0, solid(120, 90, 4)) +
    piece(16, 2, pcx(40, 30)) + piece(17, 0, solid(8, 8, 2)))

# ---- WAV ----------------------------------------------------------------------
def wav(rate, channels, bits, seconds):
    frames = int(rate * seconds)
    body = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = math.sin(2 * math.pi * 440 * (c + 1) * i / rate)
            if bits == 16:
                body += struct.pack("<h", int(v * 20000))
            else:
                body.append(int(128 + v * 100))
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    data = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"LIST" + struct.pack("<I", 4) + b"INFO"
    data += b"data" + struct.pack("<I", len(body)) + bytes(body)
    return b"RIFF" + struct.pack("<I", len(data) + 4) + b"WAVE" + data


put("wav_fuzz", "stereo16_44100_quarter_second", wav(44100, 2, 16, 0.25))
put("wav_fuzz", "mono8_22050_half_second", wav(22050, 1, 8, 0.5))

# ---- text of real length -------------------------------------------------------
words = ("the installer copies every file of the chosen installation into its folder and "
         "writes a log of what it did so that the uninstaller can remove it again").split()
paragraphs = []
for p in range(40):
    line = " ".join(rng.choice(words) for _ in range(rng.randrange(8, 120)))
    paragraphs.append(line[0].upper() + line[1:] + ".")
document = "\n\n".join(paragraphs).encode()
document += b"\r\nA line with a very long word: " + b"x" * 1500 + b"\r\n\ttabbed \x01" + b"263A\x01 end\n"
# text_window_fuzz: settings, width, height, then the text.
put("text_window_fuzz", "document_added", b"\x23\xc8\x96" + document)
put("text_window_fuzz", "document_as_file", b"\x64\x78\xb4" + document)
put("text_window_fuzz", "small_window_selectable", b"\x92\x1e\x28" + document[:6000])
# text_fuzz takes at most 4096 bytes: flags, box width, position, then the text.
put("text_fuzz", "paragraphs_4k", b"\x00\x60\x40" + document[:4093])

# ---- tar ----------------------------------------------------------------------
buffer = io.BytesIO()
with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as archive:
    for name, data in [("docs/readme.txt", document), ("docs/licence.txt", document[:3000]),
                       ("images/palette.png", pal_png), ("images/grey.jpg", grey)]:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        info.mode = 0o644
        info.mtime = 1700000000
        archive.addfile(info, io.BytesIO(data))
    folder = tarfile.TarInfo("empty")
    folder.type = tarfile.DIRTYPE
    folder.mode = 0o755
    archive.addfile(folder)
put("tar_fuzz", "documents_and_images.tar", buffer.getvalue())
put("tar_fuzz", "documents_and_images.tgz", gzip.compress(buffer.getvalue(), mtime=0))

# ---- text and configuration files ------------------------------------------------
settings = ["# settings of the sample application, as a program writes them", ""]
for i in range(120):
    settings += ["key_%03d" % i, rng.choice(["%d" % rng.randrange(-99999, 99999), "0x%X" % rng.randrange(1 << 31),
                                             "%.4f" % rng.uniform(-1000, 1000), " ".join(words[i % 20:i % 20 + 9])])]
    if i % 17 == 0:
        settings += ["", "# a comment between entries"]
settings_text = ("\n".join(settings) + "\n").encode()
style_set = open("data/sample/skin/button/button.ss", "rb").read()
effects = b"flags\n7\nopen_delay\n250\ndisplay_delay\n1200\ndragging_alpha\n160\n" \
          b"progress_bar_animation_x_rate\n3\nprogress_bar_animation_y_rate\n0\n" \
          b"progress_bar_animation_update_rate\n40\n"
language = ['<LANGUAGE name="Deutsch" author="Sample" comment="the sample\'s German texts">']
for i in range(60):
    text = " ".join(rng.choice(words) for _ in range(rng.randrange(2, 14)))
    language += ['\t<TRANSLATION key_id="%d">' % rng.randrange(1, 1 << 62),
                 "\t\t<COMMENT>shown on page %d</COMMENT>" % (i % 9),
                 '\t\t<KEY_LOCATION file="installer/page_%d.cpp" line="%d"/>' % (i % 9, 10 + i),
                 "\t\t<KEY_STRING>%s</KEY_STRING>" % text,
                 "\t\t<STRING>%s &amp; %d &lt; %d</STRING>" % (text.upper(), i, i + 1),
                 "\t</TRANSLATION>"]
language.append("</LANGUAGE>")
language_text = ("\n".join(language) + "\n").encode()
# config_fuzz: mode byte (0 cached, 1 uncached, 2 language file, 3 dialog_effects.cfg).
put("config_fuzz", "settings_cached", b"\x00" + settings_text)
put("config_fuzz", "settings_uncached", b"\x01" + settings_text)
put("config_fuzz", "style_set_cached", b"\x00" + style_set)
put("config_fuzz", "language_file", b"\x02" + language_text)
put("config_fuzz", "dialog_effects", b"\x03" + effects)
put("xml_fuzz", "language_60_entries.xml", b"\x01" + language_text)
put("xml_fuzz", "language_chunked.xml", b"\x0e" + language_text)
put("xml_fuzz", "sample_description.xml", b"\x00" + open("data/sample/sample.xml", "rb").read())
put("style_set_text_fuzz", "sample_button", style_set)
put("style_set_text_fuzz", "sample_progress_bar", open("data/sample/skin/progress_bar/progress_bar.ss", "rb").read())

# ---- the packing tool's description --------------------------------------------
import re
description = open("data/sample/sample.xml").read()
description = re.sub(r'\t<SKIN path="[^"]*"/>\n', "", description)
description = re.sub(r'src_name="[^"]*" src_path_from_xml="[^"]*"', 'src_name="readme.txt" src_path_from_xml="files"',
                     description, count=1)
description = re.sub(r'src_name="[^"]*" src_path_from_xml="[^"]*"', 'src_name="data.bin" src_path_from_xml="files"',
                     description)
description = re.sub(r'<LICENCE path="[^"]*" filename="[^"]*"/>', '<LICENCE path="" filename="licence.txt"/>',
                     description)
description = re.sub(r'<README path="[^"]*" filename="[^"]*"', '<README path="" filename="readme.txt"', description)
description = re.sub(r'<RELEASE_NOTES path="[^"]*" filename="[^"]*"', '<RELEASE_NOTES path="" filename="readme.txt"',
                     description)
description = description.replace("<WINDOW ", '<BACKGROUND_IMAGE src="back.png"/>\n\t<WINDOW ', 1)
put("pack_description_fuzz", "sample_description.xml", description.encode())

# ---- data files -------------------------------------------------------------------
# data_file_fuzz: options byte (bit 0 gzip, bit 1 swapped, bit 2 read-write), then the file.
put("data_file_fuzz", "document_plain", b"\x00" + document)
put("data_file_fuzz", "document_gzip", b"\x01" + gzip.compress(document, mtime=0))
put("data_file_fuzz", "document_read_write", b"\x06" + document)

# ---- fonts inside a package ----------------------------------------------------------
for name in ("shapes.ttf", "shapes.otf", "damaged.ttf", "bitmap.bdf"):
    put("package_font_fuzz", name.replace(".", "_"), b"\x15\x0b" + open("tests/data/fonts/" + name, "rb").read())

# ---- ELF executables ------------------------------------------------------------------
import tempfile
with tempfile.TemporaryDirectory() as scratch:
    with open(scratch + "/main.c", "w") as f:
        f.write('__attribute__((section(".marn_installer"), used)) static int mark = 1;\n'
                'int main(int argc, char** argv) { return argc > 1 ? argv[1][0] : mark; }\n')
    for name, flags in [("installer_like", ["-O2"]), ("stripped", ["-O2", "-s"]),
                        ("position_dependent", ["-O0", "-no-pie", "-g"])]:
        subprocess.run(["gcc"] + flags + ["-ffile-prefix-map=" + scratch + "=.", "-o", scratch + "/" + name,
                        scratch + "/main.c"], check=True)
        put("elf_end_fuzz", name, open(scratch + "/" + name, "rb").read())
    subprocess.run(["gcc", "-c", "-O2", "-o", scratch + "/object.o", scratch + "/main.c"], check=True)
    put("elf_end_fuzz", "object_file", open(scratch + "/object.o", "rb").read())

# ---- appended installation data with large blocks ------------------------------------
def appended(block_size, compressed, payload, piece):
    out = b"\x00" + struct.pack(">I", block_size) + bytes([compressed])
    for at in range(0, len(payload), piece):
        part = payload[at:at + piece]
        stored = zlib.compress(part, 6) if compressed else part
        out += struct.pack(">i", len(stored)) + stored
    return out


package_like = buffer.getvalue()
put("appended_stream_fuzz", "largest_block_compressed", appended(52428800, 1, package_like, 52428800))
put("appended_stream_fuzz", "large_block_raw", appended(16 << 20, 0, package_like[:40000], 16 << 20))
put("appended_stream_fuzz", "eight_mib_of_zeros", appended(8 << 20, 1, bytes(8 << 20), 8 << 20))

# ---- stored strings ---------------------------------------------------------------------
long_text = document[:6000].replace(b"\x01", b"&amp;").replace(b"\x00", b"")
put("marn_string_fuzz", "stored_document", struct.pack("<I", len(long_text)) + long_text)
put("marn_string_fuzz", "escaped_document", long_text.replace(b" ", b"%20").replace(b"e", b"&lt;"))

# ---- regression inputs of faults the longer runs found ----------------------------------
# A key line of blanks only: the rewrite once wrote it as an empty line (a
# comment), and every later key and value changed places.
put("config_fuzz", "regression_blank_key_line", b"\x00" + settings_text[:400] + b"\n \t\n\tlost\nnext\n\tkept\n")
# A key line of a blank and '#': written back without the blank it was a comment.
put("config_fuzz", "regression_hash_key_line", b"\x00" + settings_text[:400] + b"\n\t#FFFFFF\n\tcolour\nnext\n\tkept\n")
# A face without a character map: wide codes were taken for glyph indexes.
put("package_font_fuzz", "regression_no_character_map", b"\x15\x0b" + open("tests/data/fonts/no_cmap.ttf", "rb").read())
# A text chunk claiming 754 MB in a small PNG: libpng allocated the claimed
# length before reading it.
put("png_fuzz", "regression_huge_text_chunk.png", b"\x89PNG\r\n\x1a\n" +
    chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 4, 0, 0, 0, 0)) +
    struct.pack(">I", 754974720) + b"iTXt" + b"Title\0\0\0fi\0Otsikko\0text of the title")
