#!/usr/bin/env node
// node game_data.js VALIDATOR_DIR FOLDER CLIP...
// Validates every .glb of FOLDER (its images read from FOLDER) with the
// Khronos glTF Validator: each must have no errors. hero.glb's animations
// must be named CLIP..., in that order. Prints a line a file; exit code 1 on
// any failure.
'use strict';
const fs = require('fs');
const path = require('path');

const [validatorDir, folder, ...clips] = process.argv.slice(2);
const validator = require(path.resolve(validatorDir));

async function main() {
  let failed = 0;
  const files = fs.readdirSync(folder).filter((f) => f.endsWith('.glb')).sort();
  if (!files.length) throw new Error(`no .glb in ${folder}`);
  for (const name of files) {
    const bytes = fs.readFileSync(path.join(folder, name));
    const report = await validator.validateBytes(new Uint8Array(bytes), {
      uri: name,
      writeTimestamp: false,
      externalResourceFunction: (uri) => Promise.resolve(
        new Uint8Array(fs.readFileSync(path.join(folder, decodeURIComponent(uri))))),
    });
    const errors = report.issues.messages.filter((m) => m.severity === 0);
    console.log(`${name}: ${report.issues.numErrors} errors, ${report.issues.numWarnings} warnings`);
    for (const m of errors.slice(0, 5)) console.log(`  ${m.code} ${m.pointer || ''}: ${m.message}`);
    if (report.issues.numErrors) failed += 1;
    if (name === 'hero.glb') {
      const length = bytes.readUInt32LE(12);
      const json = JSON.parse(bytes.subarray(20, 20 + length).toString());
      const names = (json.animations || []).map((a) => a.name);
      if (names.join(',') !== clips.join(',')) {
        console.log(`  hero.glb's clips are ${names.join(', ')}, not ${clips.join(', ')}`);
        failed += 1;
      }
    }
  }
  process.exit(failed ? 1 : 0);
}
main().catch((error) => {
  console.log(String(error));
  process.exit(1);
});
