#!/usr/bin/env python3
"""The bundle's pictures and late sounds for the web edition, which the page downloads itself.

  web_pictures.py pack BUNDLE OUT SITE CWEBP FIRST NEXT SOON LATE_SOUNDS
      Writes into OUT the bundle as the module's file system holds it: every file of BUNDLE but its
      icons, each picture the site carries replaced by a stand-in of 33 bytes (its PNG signature and
      header: its size, which the game checks before it asks for the pixels). The pixels go to
      SITE/pictures/ as WebP, which the browser decodes off the main thread: lossy with lossless
      alpha (the pictures are drawn shapes and gradients: 2.3 MB of PNG become about 0.8 MB), or
      lossless where that is smaller. The lossy quality is 90, and 75 for the FIRST pictures, which
      the start waits for: at three pixels a point the difference does not show, and they are a
      fifth smaller. OUT.json lists them in the order the
      page fetches them: FIRST (comma-separated picture names, what the first frame draws: the
      game starts once they are in), NEXT (what the player's first touches draw: all at once with
      the first frame), then SOON (wanted next), then the rest. The sounds named in
      LATE_SOUNDS (what the first frame need not wait for: every sound) go to SITE/sounds/ as they are,
      the module's file holding their AIFF header only (up to the samples), for the page to fetch
      once the game shows; OUT.json lists them too.
  web_pictures.py stamp INDEX LOADER LIST FIRST_FONTS
      Puts the LOADER script, given the LIST and FIRST_FONTS (a JSON list of the fonts cut to the
      first screen's letters: [{"url", "of": the whole font's url, "range"}]), into the page INDEX in
      place of its marker line.

Phones draw at two or three pixels a point: the site carries the densest file of each picture only
(a plainer screen draws it smaller), as a picture with an @3x file needs no other.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARKER = '<!-- popsheet: the picture loader -->'


def stem_of(name):
    return re.sub(r'(@[23]x)?\.png$', '', name)


QUALITY, FIRST_QUALITY = 90, 75


def encode(cwebp, source, target, quality):
    """The smaller of the lossy (at QUALITY) and the lossless WebP of SOURCE, written to TARGET."""
    with tempfile.TemporaryDirectory() as work:
        lossy, lossless = os.path.join(work, 'lossy.webp'), os.path.join(work, 'lossless.webp')
        subprocess.run([cwebp, '-quiet', '-q', str(quality), '-alpha_q', '100', '-m', '6', '-sharp_yuv', source, '-o', lossy],
                       check=True)
        subprocess.run([cwebp, '-quiet', '-lossless', '-z', '9', source, '-o', lossless], check=True)
        best = min((lossy, lossless), key=os.path.getsize)
        shutil.copyfile(best, target + '.part')
        os.replace(target + '.part', target)


def aiff_header(data):
    """The bytes of an AIFF file before its samples (its SSND chunk's offset field read)."""
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], 'big')
        if kind == b'SSND':
            return data[:at + 16 + int.from_bytes(data[at + 8:at + 12], 'big')]
        at += 8 + size + (size & 1)
    return None


def pack(bundle, out, site, cwebp, first, next_, soon, late_sounds):
    first = [n for n in first.split(',') if n]
    next_ = [n for n in next_.split(',') if n]
    soon = [n for n in soon.split(',') if n]
    late_sounds = [n for n in late_sounds.split(',') if n]
    pictures_dir = os.path.join(site, 'pictures')
    sounds_dir = os.path.join(site, 'sounds')
    os.makedirs(pictures_dir, exist_ok=True)
    if os.path.isdir(sounds_dir):
        shutil.rmtree(sounds_dir)
    os.makedirs(sounds_dir)
    sounds = []
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    names = set(os.listdir(bundle))
    pictures = []
    # The quality each WebP in the site was made at, kept beside the list (not in the site).
    qualities_file = out.rstrip('/') + '.qualities.json'
    try:
        with open(qualities_file) as f:
            qualities = json.load(f)
    except (OSError, ValueError):
        qualities = {}
    for root, dirs, files in os.walk(bundle):
        rel = os.path.relpath(root, bundle)
        if rel == 'icons' or rel.startswith('icons' + os.sep):
            continue
        for name in sorted(files):
            source = os.path.join(root, name)
            target = os.path.join(out, rel, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if rel == '.' and name.endswith('.aif') and name[:-4] in late_sounds:
                with open(source, 'rb') as f:
                    data = f.read()
                header = aiff_header(data)
                if data[:4] != b'FORM' or not header:
                    sys.exit(f'{source} is not an AIFF file')
                with open(target, 'wb') as f:
                    f.write(header)
                shutil.copyfile(source, os.path.join(sounds_dir, name))
                sounds.append({'file': name, 'url': 'sounds/' + name})
                continue
            if rel != '.' or not name.endswith('.png'):
                shutil.copyfile(source, target)
                continue
            if not name.endswith('@3x.png') and stem_of(name) + '@3x.png' in names:
                continue
            with open(source, 'rb') as f:
                header = f.read(33)
            if len(header) < 33 or header[12:16] != b'IHDR':
                sys.exit(f'{source} is not a PNG')
            with open(target, 'wb') as f:
                f.write(header)
            webp = os.path.join(pictures_dir, name[:-4] + '.webp')
            quality = FIRST_QUALITY if stem_of(name) in first else QUALITY
            if (not os.path.exists(webp) or os.path.getmtime(webp) < os.path.getmtime(source)
                    or qualities.get(name) != quality):
                encode(cwebp, source, webp, quality)
                qualities[name] = quality
                with open(qualities_file, 'w') as f:
                    json.dump(qualities, f)
            pictures.append({'file': name, 'url': 'pictures/' + os.path.basename(webp),
                             'width': int.from_bytes(header[16:20], 'big'),
                             'height': int.from_bytes(header[20:24], 'big'),
                             'first': stem_of(name) in first, 'next': stem_of(name) in next_})
    unknown = [n for n in first + next_ + soon if not any(stem_of(p['file']) == n for p in pictures)]
    unknown += [n for n in late_sounds if not any(s['file'] == n + '.aif' for s in sounds)]
    if unknown:
        sys.exit('no such picture in the bundle: ' + ', '.join(unknown))
    # Dropped from the site when the bundle no longer has them.
    kept = {os.path.basename(p['url']) for p in pictures}
    for old in os.listdir(pictures_dir):
        if old not in kept:
            os.remove(os.path.join(pictures_dir, old))

    def rank(p):
        stem = stem_of(p['file'])
        if stem in first:
            return (0, first.index(stem))
        if stem in next_:
            return (1, next_.index(stem))
        if stem in soon:
            return (2, soon.index(stem))
        return (3, 0)

    pictures.sort(key=lambda p: (rank(p), p['file']))
    sounds.sort(key=lambda s: late_sounds.index(s['file'][:-4]))
    with open(out.rstrip('/') + '.json', 'w') as f:
        json.dump({'pictures': pictures, 'sounds': sounds}, f, indent=0)


def stamp(index, loader, listing, first_fonts):
    with open(index) as f:
        page = f.read()
    with open(loader) as f:
        script = f.read()
    with open(listing) as f:
        files = json.load(f)
    files['firstFonts'] = json.loads(first_fonts)
    files = json.dumps(files, separators=(',', ':'))
    if MARKER not in page:
        sys.exit(f'{index} has no line "{MARKER}"')
    page = page.replace(MARKER, '<script>\n' + script.replace('@POPSHEET_FILES@', files) + '</script>')
    with open(index + '.part', 'w') as f:
        f.write(page)
    os.replace(index + '.part', index)


if __name__ == '__main__':
    if len(sys.argv) == 10 and sys.argv[1] == 'pack':
        pack(*sys.argv[2:])
    elif len(sys.argv) == 6 and sys.argv[1] == 'stamp':
        stamp(*sys.argv[2:])
    else:
        sys.exit(__doc__)
