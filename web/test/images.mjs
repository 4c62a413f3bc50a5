// Small picture helpers for the browser test: pooling to a coarse grid, a difference measure and
// a PNG writer, so that no image package is needed.
import zlib from 'node:zlib';

// Averages blocks of `block` x `block` pixels into an RGB grid; the source's rows run bottom-up,
// as OpenGL reads them, and `channels` is 3 or 4 (the fourth is ignored).
export function poolRgb(pixels, width, height, channels, block) {
  const columns = Math.floor(width / block), rows = Math.floor(height / block);
  const grid = new Float64Array(columns * rows * 3);
  for (let y = 0; y < rows * block; y++) {
    for (let x = 0; x < columns * block; x++) {
      const from = (y * width + x) * channels;
      const to = (Math.floor(y / block) * columns + Math.floor(x / block)) * 3;
      grid[to] += pixels[from];
      grid[to + 1] += pixels[from + 1];
      grid[to + 2] += pixels[from + 2];
    }
  }
  for (let i = 0; i < grid.length; i++)
    grid[i] /= block * block;
  return grid;
}

// Mean absolute difference per channel, 0 to 255.
export function meanDifference(a, b) {
  if (a.length !== b.length)
    return Infinity;
  let sum = 0;
  for (let i = 0; i < a.length; i++)
    sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++)
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes)
    c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// An RGB PNG of bottom-up pixels with `channels` bytes each, turned the right way up.
export function encodePng(pixels, width, height, channels) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const from = (height - 1 - y) * width * channels;
    const to = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      raw[to + 1 + x * 3] = pixels[from + x * channels];
      raw[to + 2 + x * 3] = pixels[from + x * channels + 1];
      raw[to + 3 + x * 3] = pixels[from + x * channels + 2];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per channel
  header[9] = 2; // RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
