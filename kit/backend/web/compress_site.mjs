// Writes FILE.br beside each FILE given: the site's largest files compressed ahead of time with
// Brotli at its best, for a host that serves a file's precompressed copy to a browser that takes it
// (nginx's brotli_static, Caddy's precompressed). Brotli sends the module about a fifth fewer bytes
// than gzip, and a host compressing on the fly uses a quicker, weaker setting. A FILE whose copy
// would be no smaller gets none, and an older copy is removed: a copy is always the file's current
// bytes. Usage: node compress_site.mjs FILE...
import fs from 'node:fs';
import zlib from 'node:zlib';

for (const file of process.argv.slice(2)) {
  const body = fs.readFileSync(file);
  const packed = zlib.brotliCompressSync(body, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length,
      [zlib.constants.BROTLI_PARAM_MODE]: /\.(js|html)$/.test(file) ? zlib.constants.BROTLI_MODE_TEXT
                                                                   : zlib.constants.BROTLI_MODE_GENERIC,
    },
  });
  if (packed.length < body.length) {
    fs.writeFileSync(`${file}.br.tmp`, packed);
    fs.renameSync(`${file}.br.tmp`, `${file}.br`);
  } else {
    fs.rmSync(`${file}.br`, { force: true });
  }
}
