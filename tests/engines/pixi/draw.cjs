// Opens draw.html's URL in headless Chromium and prints what it drew as JSON.
// node draw.cjs NODE_MODULES CHROMIUM URL
const path = require('path');
const [modules, chromium, url] = process.argv.slice(2);
const puppeteer = require(path.join(modules, 'puppeteer-core'));

(async () => {
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // WebGL without a GPU, through SwiftShader.
    args: ['--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  try {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction('window.drawn', { timeout: 60000 });
    process.stdout.write(await page.evaluate('JSON.stringify(window.drawn)'));
  } finally {
    await browser.close();
  }
})().catch((e) => {
  process.stderr.write(String(e) + '\n');
  process.exit(1);
});
