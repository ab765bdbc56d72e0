// Whether a JSON descriptor is the object the web's BMFont parsers give for the same font's
// text and XML forms.
//   node bmfont_json.mjs FONT.fnt FONT.xml FONT.json
// with the npm packages in GLYPHGRID_NODE_MODULES (scripts/setup.sh puts them in build/npm).
// Prints the first difference and exits 1; exits 77 when the packages are not installed.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const modules = process.env.GLYPHGRID_NODE_MODULES ||
                join(dirname(fileURLToPath(import.meta.url)), '../../../build/npm/node_modules');
const require = createRequire(join(modules, 'index.js'));
let parsers;
try {
  parsers = { 'parse-bmfont-ascii': require('parse-bmfont-ascii'),
              'parse-bmfont-xml': require('parse-bmfont-xml') };
} catch (error) {
  console.error(`the npm packages are not installed (scripts/setup.sh): ${error.message}`);
  process.exit(77);
}
const [text, xml, json] = process.argv.slice(2);
const ours = JSON.parse(readFileSync(json, 'utf8'));

// The first place where a and b differ, or null; objects compare by their keys in any order.
function difference(a, b, where) {
  if (typeof a !== typeof b || Array.isArray(a) !== Array.isArray(b) || (a === null) !== (b === null))
    return `${where}: ${JSON.stringify(a)} against ${JSON.stringify(b)}`;
  if (typeof a !== 'object' || a === null) return a === b ? null : `${where}: ${JSON.stringify(a)} against ${JSON.stringify(b)}`;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) {
    if (!(key in a) || !(key in b)) return `${where}.${key}: present in only one`;
    const d = difference(a[key], b[key], `${where}.${key}`);
    if (d) return d;
  }
  return null;
}

let code = 0;
for (const [name, file] of [['parse-bmfont-ascii', text], ['parse-bmfont-xml', xml]]) {
  const theirs = parsers[name](readFileSync(file));
  // parse-bmfont-xml reads no distanceField (PixiJS and three.js read it from the XML).
  const expected = { ...ours };
  if (name === 'parse-bmfont-xml') delete expected.distanceField;
  const d = difference(theirs, expected, name);
  if (d) {
    console.log(d);
    code = 1;
  }
}
process.exit(code);
