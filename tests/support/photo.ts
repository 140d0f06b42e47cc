import { execFile } from "node:child_process";

/** An RGB colour, each channel 0 to 255. */
export type Rgb = [number, number, number];

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A photograph of part of a window, read in the window's own pixels. */
export interface Photo {
  /** The colour at window pixel (x, y), which must lie in the photographed rectangle. */
  at(x: number, y: number): Rgb;
}

// What X shows of `window` within `rect` (window pixels): the frame the
// program last presented, as the user sees it, through ImageMagick's import
// as binary PPM.
export async function photograph(display: string, window: string, rect: Rect): Promise<Photo> {
  const r = { x: Math.max(0, Math.floor(rect.x)), y: Math.max(0, Math.floor(rect.y)), width: Math.ceil(rect.width), height: Math.ceil(rect.height) };
  const data = await new Promise<Buffer>((resolve, reject) =>
    execFile(
      "import",
      ["-window", window, "-crop", `${r.width}x${r.height}+${r.x}+${r.y}`, "+repage", "-depth", "8", "ppm:-"],
      { env: { ...process.env, DISPLAY: display }, encoding: "buffer", maxBuffer: 64 * 1024 * 1024 },
      (err, stdout, stderr) => (err ? reject(new Error(`import: ${err.message} ${stderr.toString()}`)) : resolve(stdout)),
    ),
  );
  const { width, height, offset } = ppmHeader(data);
  return {
    at(x, y) {
      const px = Math.floor(x) - r.x;
      const py = Math.floor(y) - r.y;
      if (px < 0 || py < 0 || px >= width || py >= height) throw new Error(`(${x}, ${y}) lies outside the photograph ${JSON.stringify(r)}`);
      const i = offset + 3 * (py * width + px);
      return [data[i], data[i + 1], data[i + 2]];
    },
  };
}

// "P6", width, height and the largest value, separated by white space (and
// comments), then one white-space byte before the samples.
function ppmHeader(data: Buffer): { width: number; height: number; offset: number } {
  const fields: string[] = [];
  let i = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[i]))) i++;
    if (data[i] === 0x23) {
      while (data[i] !== 0x0a) i++;
      continue;
    }
    let field = "";
    while (i < data.length && !/\s/.test(String.fromCharCode(data[i]))) field += String.fromCharCode(data[i++]);
    fields.push(field);
  }
  const [magic, width, height, max] = fields;
  if (magic !== "P6" || max !== "255") throw new Error(`not an 8-bit binary PPM: ${fields.join(" ")}`);
  return { width: Number(width), height: Number(height), offset: i + 1 };
}

/** An "#rrggbb" colour as RGB. */
export function rgbOf(hex: string): Rgb {
  const n = parseInt(hex.replace(/^#/, "").slice(0, 6), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}
