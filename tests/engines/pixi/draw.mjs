// Draws lines of text in a BMFont with PixiJS 8's own loader and renderer in headless
// Chromium, and saves the screenshot: black text on white, one line a font size.
//   node draw.mjs FONT_DIR DESCRIPTOR OUTPUT.png TEXT SIZE,SIZE,...
// with the npm packages in GLYPHGRID_NODE_MODULES (scripts/setup.sh puts them in build/npm).
// Files are served from FONT_DIR on 127.0.0.1 only. Exits 77, with the reason, when Chromium
// or the packages cannot start; 1 when the page fails.
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, normalize, extname } from 'node:path';
import { fileURLToPath } from 'node:url';

const kCannotStart = 77;
const modules = process.env.GLYPHGRID_NODE_MODULES ||
                join(dirname(fileURLToPath(import.meta.url)), '../../../build/npm/node_modules');
const [fontDir, descriptor, output, text, sizeList] = process.argv.slice(2);
if (!sizeList) {
  console.error('usage: draw.mjs FONT_DIR DESCRIPTOR OUTPUT.png TEXT SIZE,SIZE,...');
  process.exit(2);
}
const sizes = sizeList.split(',').map(Number);
// One line a size, each this far below the last; the page wide enough for the longest.
const margin = 16;
const lineTops = [];
let height = margin;
for (const size of sizes) {
  lineTops.push(height);
  height += Math.ceil(size * 1.5);
}
const width = 1600;

let puppeteer;
let pixi;
try {
  puppeteer = createRequire(join(modules, 'index.js'))('puppeteer-core');
  pixi = readFileSync(join(modules, 'pixi.js/dist/pixi.min.mjs'));
} catch (error) {
  console.error(`the npm packages are not installed (scripts/setup.sh): ${error.message}`);
  process.exit(kCannotStart);
}

const page = `<!doctype html><html><body style="margin:0;background:#fff">
<script type="module">
import * as PIXI from '/pixi.mjs';
try {
  const app = new PIXI.Application();
  await app.init({ width: ${width}, height: ${height}, background: 0xffffff, antialias: false,
                   preference: 'webgl', resolution: 1 });
  if (app.renderer.type !== PIXI.RendererType.WEBGL) throw new Error('no WebGL renderer');
  document.body.appendChild(app.canvas);
  const font = await PIXI.Assets.load('/font/${encodeURIComponent(descriptor)}');
  const sizes = ${JSON.stringify(sizes)}, tops = ${JSON.stringify(lineTops)};
  sizes.forEach((size, i) => {
    const line = new PIXI.BitmapText({ text: ${JSON.stringify(text)},
      style: { fontFamily: font.fontFamily, fontSize: size, fill: 0x000000 } });
    line.x = ${margin};
    line.y = tops[i];
    app.stage.addChild(line);
  });
  app.render();
  window.drawn = { field: font.distanceField, family: font.fontFamily };
} catch (error) {
  window.drawn = { error: String(error && error.stack || error) };
}
</script></body></html>`;

const server = createServer((request, response) => {
  const url = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
  let body = null, type = 'application/octet-stream';
  if (url === '/') body = page, type = 'text/html';
  else if (url === '/pixi.mjs') body = pixi, type = 'text/javascript';
  else if (url.startsWith('/font/')) {
    const name = normalize(url.slice('/font/'.length));
    if (!name.startsWith('..') && !name.startsWith('/')) {
      try {
        body = readFileSync(join(fontDir, name));
        type = { '.png': 'image/png', '.xml': 'text/xml' }[extname(name)] || 'text/plain';
      } catch {}
    }
  }
  response.writeHead(body === null ? 404 : 200, { 'Content-Type': type });
  response.end(body ?? 'not found');
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const port = server.address().port;

const profile = mkdtempSync(join(tmpdir(), 'glyphgrid-chromium-'));
let browser;
let code = 0;
try {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  try {
    browser = await puppeteer.launch({
      executablePath: process.env.GLYPHGRID_CHROMIUM || '/usr/bin/chromium',
      headless: true, args, userDataDir: profile, timeout: 60000,
    });
  } catch (error) {
    console.error(`Chromium cannot start: ${error.message.split('\n')[0]}`);
    code = kCannotStart;
  }
  if (browser) {
    const tab = await browser.newPage();
    await tab.setViewport({ width, height, deviceScaleFactor: 1 });
    await tab.goto(`http://127.0.0.1:${port}/`);
    await tab.waitForFunction('window.drawn !== undefined', { timeout: 60000 });
    const drawn = await tab.evaluate('window.drawn');
    if (drawn.error) {
      console.error(`the page failed: ${drawn.error}`);
      code = /WebGL/.test(drawn.error) ? kCannotStart : 1;
    } else {
      writeFileSync(output, await tab.screenshot({ clip: { x: 0, y: 0, width, height } }));
      console.log(JSON.stringify({ ...drawn, tops: lineTops, left: margin, sizes }));
    }
  }
} finally {
  if (browser) await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(code);
