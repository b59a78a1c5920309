#!/usr/bin/env node
// An outside renderer for glTF pictures: three.js's glTF loader and WebGL
// renderer in Chromium, headless, driven by playwright-core. Draws each job
// of a list into a PNG of the size and from the camera the model viewer's
// --shot gets, on the same magenta, so that the two pictures can be laid
// over each other (tools/outside_compare.py).
//
//   node outside_renderer.js --node DIR --chromium EXE --jobs JOBS.json --profile DIR
//
// --node is the folder whose node_modules holds three and playwright-core
// (pinned by tests/oracle/outside_renderer.sh), --chromium the browser on
// PATH (never one playwright downloads), --profile a fresh, empty folder for
// the browser's profile. JOBS.json is a list of
//   {"name", "file", "out", "width", "height",
//    "camera": [EX, EY, EZ, TX, TY, TZ, FOVY] or null (framed), "clip": N or -1, "time": S,
//    "colour": "stored" | "gltf", "light": "lit" | "unlit" | "file", "mirror": true (optional:
//    the model mirrored in X, a fault for the check of the check)}
// with "file" a .gltf or .glb and "out" the PNG written. Prints one line a
// picture; exit code 1 when any picture could not be drawn.
//
// What "colour" and "light" mean, so that the engine's pictures and these
// are made alike:
//   colour "stored": every value as the file stores it, none decoded or
//     encoded (what the engine does today): textures read as plain numbers,
//     the picture written as the shader's numbers. "gltf": as glTF means it:
//     base-colour and emissive textures decoded from sRGB, lighting linear,
//     the picture encoded as sRGB. It is drawn into a linear float target
//     (as three.js's composer draws before its output pass) and encoded
//     here, so that blended surfaces mix in linear light as the engine's
//     sRGB writes mix them; drawn straight into the canvas, three.js would
//     blend the encoded values (the generated materials' half-red quads:
//     a mean of 9.9 levels, 33 % of the shared pixels more than 24 apart).
//   light "lit": one directional light and an ambient term set as the
//     engine's model light is at the start (white 0.6 travelling along
//     (0.35, -0.8, 0.5), ambient 0.4). three.js's lights are physical, so
//     the light's intensity is pi x 0.6 (a rough white surface facing it then
//     gets 0.6). The ambient term is a uniform environment of 0.4 rather
//     than three.js's ambient light: the ambient light reaches only the
//     diffuse part, so a fully metallic surface (glTF's default material)
//     would get none of it, where the engine's ambient lights diffuse and
//     specular colour alike. "unlit": base colour only (factor x texture x
//     vertex colour, alpha mode, sides, samplers, texture transform), no
//     light. "file": the file's own lights (KHR_lights_punctual, which the
//     glTF loader reads) and nothing else, with the extension's recommended
//     falloffs (below).
//
// Known differences designed around here (measured on SwiftShader):
//   - three.js applies KHR_texture_transform's scale after its rotation; the
//     glTF order is offset x rotation x scale, so the texture matrix is set
//     here from the file's own numbers;
//   - three.js's point and spot lights fall off by its own curves: the
//     range window squared, (clamp(1 - (d / range)^4))^2 / d^2, and a
//     smoothstep across the cone. KHR_lights_punctual recommends the window
//     unsquared and the cone's linear ramp squared; for "file" the two
//     functions of three.js's light code are given the extension's
//     formulas (KHR_FALLOFFS), so that the comparison judges where and how
//     much light falls, not a choice the extension leaves open;
//   - an edge within 1/32 pixel of a pixel centre may land on either side:
//     the cameras of the test avoid such ties, and the outline is judged by
//     intersection over union, not pixel for pixel.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

function readArgs(argv) {
  const args = {};
  for (let i = 2; i + 1 < argv.length; i += 2) {
    if (!argv[i].startsWith('--')) return null;
    args[argv[i].slice(2)] = argv[i + 1];
  }
  return args.node && args.chromium && args.jobs && args.profile ? args : null;
}

// ---- PNG (8-bit RGB, filter 0) -------------------------------------------------

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(kind, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(kind, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// rgba: top row first.
function writePng(file, width, height, rgba) {
  const raw = Buffer.alloc((3 * width + 1) * height);
  for (let y = 0; y < height; ++y) {
    const row = y * (3 * width + 1);
    for (let x = 0; x < width; ++x) {
      const from = 4 * (y * width + x), to = row + 1 + 3 * x;
      raw[to] = rgba[from];
      raw[to + 1] = rgba[from + 1];
      raw[to + 2] = rgba[from + 2];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}

// ---- the page and what it may read ----------------------------------------------

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8">
<script type="importmap">
{"imports": {"three": "/three/build/three.module.js", "three/addons/": "/three/examples/jsm/"}}
</script></head>
<body>
<script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const canvas = document.createElement('canvas');
document.body.appendChild(canvas);
const renderer = new THREE.WebGLRenderer({canvas, antialias: false, alpha: false, preserveDrawingBuffer: true});
renderer.setPixelRatio(1);
const gl = renderer.getContext();

const TEXTURE_SLOTS = ['map', 'emissiveMap', 'normalMap', 'aoMap', 'roughnessMap', 'metalnessMap', 'alphaMap'];
const TEXTURE_INFOS = [['map', m => m.pbrMetallicRoughness && m.pbrMetallicRoughness.baseColorTexture],
                       ['emissiveMap', m => m.emissiveTexture], ['normalMap', m => m.normalTexture],
                       ['aoMap', m => m.occlusionTexture],
                       ['roughnessMap', m => m.pbrMetallicRoughness && m.pbrMetallicRoughness.metallicRoughnessTexture],
                       ['metalnessMap', m => m.pbrMetallicRoughness && m.pbrMetallicRoughness.metallicRoughnessTexture]];

// KHR_texture_transform in the extension's own order: offset x rotation x scale.
function setTextureTransform(texture, transform) {
  const [ox, oy] = transform.offset || [0, 0];
  const [sx, sy] = transform.scale || [1, 1];
  const r = transform.rotation || 0, c = Math.cos(r), s = Math.sin(r);
  texture.matrixAutoUpdate = false;
  texture.matrix.set(c * sx, s * sy, ox,
                     -s * sx, c * sy, oy,
                     0, 0, 1);
}

function eachMaterial(root, visit) {
  root.traverse(object => {
    if (!object.material) return;
    for (const material of Array.isArray(object.material) ? object.material : [object.material]) visit(material, object);
  });
}

function fixTextures(gltf, colour) {
  const json = gltf.parser.json;
  eachMaterial(gltf.scene, material => {
    const index = gltf.parser.associations.get(material);
    const source = index && json.materials ? json.materials[index.materials] : null;
    for (const [slot, info] of TEXTURE_INFOS) {
      const texture = material[slot], textureInfo = source && info(source);
      const transform = textureInfo && textureInfo.extensions && textureInfo.extensions.KHR_texture_transform;
      if (texture && transform) setTextureTransform(texture, transform);
    }
    if (colour === 'stored')
      for (const slot of TEXTURE_SLOTS) {
        if (material[slot] && material[slot].colorSpace !== THREE.NoColorSpace) {
          material[slot].colorSpace = THREE.NoColorSpace;
          material[slot].needsUpdate = true;
        }
      }
  });
}

// Base colour alone, with what decides where and how it is drawn.
function unlit(gltf) {
  gltf.scene.traverse(object => {
    if (!object.material) return;
    const one = m => {
      if (m.isMeshBasicMaterial || m.isLineBasicMaterial || m.isPointsMaterial) return m;
      const basic = new THREE.MeshBasicMaterial({
        color: m.color, map: m.map, vertexColors: m.vertexColors, transparent: m.transparent,
        opacity: m.opacity, alphaTest: m.alphaTest, side: m.side, depthWrite: m.depthWrite});
      return basic;
    };
    object.material = Array.isArray(object.material) ? object.material.map(one) : one(object.material);
  });
}

function uniformEnvironment(level) {
  const room = new THREE.Scene();
  room.background = new THREE.Color(level, level, level);
  const generator = new THREE.PMREMGenerator(renderer);
  const target = generator.fromScene(room, 0);
  generator.dispose();
  return target;
}

function dispose(root) {
  root.traverse(object => {
    if (object.geometry) object.geometry.dispose();
    eachMaterial(object, material => {
      for (const key of Object.keys(material))
        if (material[key] && material[key].isTexture) material[key].dispose();
      material.dispose();
    });
  });
}

// KHR_lights_punctual's recommended falloffs in place of three.js's own
// (same names and arguments: the cone's cosines come from its angle and
// penumbra, which the loader sets from outerConeAngle and innerConeAngle).
const KHR_FALLOFFS = {
  getDistanceAttenuation: \`float getDistanceAttenuation( const in float lightDistance, const in float cutoffDistance, const in float decayExponent ) {
	float distanceFalloff = 1.0 / max( pow( lightDistance, decayExponent ), 0.01 );
	if ( cutoffDistance > 0.0 ) distanceFalloff *= saturate( 1.0 - pow4( lightDistance / cutoffDistance ) );
	return distanceFalloff;
}\`,
  getSpotAttenuation: \`float getSpotAttenuation( const in float coneCosine, const in float penumbraCosine, const in float angleCosine ) {
	float ramp = saturate( ( angleCosine - coneCosine ) / max( 0.001, penumbraCosine - coneCosine ) );
	return ramp * ramp;
}\`,
};
// Each function of the light code replaced, from its signature to the
// brace that closes it at the start of a line.
function useKhrFalloffs() {
  let text = THREE.ShaderChunk.lights_pars_begin;
  const ending = String.fromCharCode(10) + '}';
  for (const [name, replacement] of Object.entries(KHR_FALLOFFS)) {
    const start = text.indexOf('float ' + name + '(');
    const end = start < 0 ? -1 : text.indexOf(ending, start);
    if (end < 0) throw new Error('three.js light code has no ' + name + ' to replace');
    text = text.slice(0, start) + replacement + text.slice(end + ending.length);
  }
  THREE.ShaderChunk.lights_pars_begin = text;
}

window.drawJob = async job => {
  if (job.light === 'file' && !window.khrFalloffs) {
    useKhrFalloffs();
    window.khrFalloffs = true;
  }
  THREE.ColorManagement.enabled = job.colour === 'gltf';
  renderer.outputColorSpace = job.colour === 'gltf' ? THREE.SRGBColorSpace : THREE.LinearSRGBColorSpace;
  renderer.setSize(job.width, job.height, false);
  renderer.setClearColor(new THREE.Color(1, 0, 1), 1);

  const gltf = await new GLTFLoader().loadAsync(job.url);
  const scene = new THREE.Scene();
  scene.add(gltf.scene);
  if (job.mirror) gltf.scene.scale.x = -1;  // a fault a comparison must catch
  fixTextures(gltf, job.colour);
  if (job.light === 'unlit') unlit(gltf);

  let mixer = null;
  if (job.clip >= 0) {
    if (job.clip >= gltf.animations.length) throw new Error('no clip ' + job.clip);
    mixer = new THREE.AnimationMixer(gltf.scene);
    const action = mixer.clipAction(gltf.animations[job.clip]);
    action.setLoop(THREE.LoopOnce, 1);
    action.clampWhenFinished = true;
    action.play();
    mixer.setTime(job.time);
  }
  gltf.scene.updateMatrixWorld(true);

  let environment = null;
  if (job.light === 'lit') {
    const light = new THREE.DirectionalLight(0xffffff, Math.PI * 0.6);
    light.position.set(-0.35, 0.8, -0.5).normalize();
    scene.add(light, light.target);
    environment = uniformEnvironment(0.4);
    scene.environment = environment.texture;
  }

  // The viewer's camera: eye, target, +Y up, vertical field of view; near
  // and far round the model's bounds as the viewer puts them. Without a
  // camera, the viewer's own framing: the bounds of every drawn corner at
  // rest, seen from +Z of their centre at radius / sin(30 deg) x 1.1
  // (radius: half their diagonal), 60 degrees.
  const bounds = new THREE.Box3().setFromObject(gltf.scene, true);
  const centre = bounds.getCenter(new THREE.Vector3());
  const radius = Math.max(bounds.getSize(new THREE.Vector3()).length() / 2, 1e-6);
  let camera;
  if (job.camera) {
    const [ex, ey, ez, tx, ty, tz, fovy] = job.camera;
    const reach = centre.distanceTo(new THREE.Vector3(ex, ey, ez)) + radius * 4;
    camera = new THREE.PerspectiveCamera(fovy, job.width / job.height, Math.max(reach * 1e-4, reach - radius * 8), reach);
    camera.position.set(ex, ey, ez);
    camera.up.set(0, 1, 0);
    camera.lookAt(tx, ty, tz);
  } else {
    const distance = radius / Math.sin(Math.PI / 6) * 1.1;
    camera = new THREE.PerspectiveCamera(60, job.width / job.height, distance * 0.01, distance + radius * 4);
    camera.position.set(centre.x, centre.y, centre.z + distance);
    camera.lookAt(centre);
  }
  camera.updateMatrixWorld(true);

  const pixels = new Uint8Array(job.width * job.height * 4);
  if (job.colour === 'gltf') {
    const target = new THREE.WebGLRenderTarget(job.width, job.height, {type: THREE.FloatType,
      format: THREE.RGBAFormat, colorSpace: THREE.LinearSRGBColorSpace, depthBuffer: true, samples: 0});
    renderer.setRenderTarget(target);
    renderer.render(scene, camera);
    const linear = new Float32Array(job.width * job.height * 4);
    renderer.readRenderTargetPixels(target, 0, 0, job.width, job.height, linear);
    renderer.setRenderTarget(null);
    target.dispose();
    // sRGB's encoding (IEC 61966-2-1), rounded to the nearest level.
    const encode = v => {
      const c = Math.min(Math.max(v, 0), 1);
      return Math.round(255 * (c <= 0.0031308 ? 12.92 * c : 1.055 * Math.pow(c, 1 / 2.4) - 0.055));
    };
    for (let i = 0; i < linear.length; i += 4) {
      for (let k = 0; k < 3; ++k) pixels[i + k] = encode(linear[i + k]);
      pixels[i + 3] = 255;
    }
  } else {
    renderer.render(scene, camera);
    gl.readPixels(0, 0, job.width, job.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  }

  if (mixer) mixer.stopAllAction();
  if (environment) environment.dispose();
  dispose(gltf.scene);
  renderer.renderLists.dispose();
  // readPixels gives the bottom row first; the PNG wants the top.
  const stride = job.width * 4, flipped = new Uint8Array(pixels.length);
  for (let y = 0; y < job.height; ++y)
    flipped.set(pixels.subarray((job.height - 1 - y) * stride, (job.height - y) * stride), y * stride);
  let text = '';
  for (let i = 0; i < flipped.length; i += 0x8000) text += String.fromCharCode.apply(null, flipped.subarray(i, i + 0x8000));
  return btoa(text);
};
window.threeRevision = THREE.REVISION;
window.pageReady = true;
</script></body></html>
`;

const TYPES = {'.js': 'text/javascript', '.html': 'text/html', '.gltf': 'model/gltf+json', '.glb': 'model/gltf-binary',
               '.bin': 'application/octet-stream', '.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg'};

// Serves the page, three.js, and each job's model folder as /model/N/; only
// files inside those folders, never a path that climbs out of them.
function startServer(threeDir, modelDirs) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let name;
    try { name = decodeURIComponent(url.pathname); } catch (e) { name = null; }
    let root = null, rest = null, match;
    if (name === '/' || name === '/page.html') {
      response.writeHead(200, {'Content-Type': 'text/html'});
      response.end(PAGE);
      return;
    }
    if (name && name.startsWith('/three/')) {
      root = threeDir; rest = name.slice('/three/'.length);
    } else if (name && (match = /^\/model\/(\d+)\/(.+)$/.exec(name)) && Number(match[1]) < modelDirs.length) {
      root = modelDirs[Number(match[1])]; rest = match[2];
    }
    const file = root ? path.resolve(root, rest) : null;
    if (!file || !file.startsWith(path.resolve(root) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

async function main() {
  const args = readArgs(process.argv);
  if (!args) {
    console.error('usage: outside_renderer.js --node DIR --chromium EXE --jobs JOBS.json --profile DIR');
    return 2;
  }
  const { chromium } = require(path.join(args.node, 'node_modules', 'playwright-core'));
  const jobs = JSON.parse(fs.readFileSync(args.jobs, 'utf8'));
  const modelDirs = [];
  for (const job of jobs) {
    const dir = path.dirname(path.resolve(job.file));
    if (!modelDirs.includes(dir)) modelDirs.push(dir);
    job.url = `/model/${modelDirs.indexOf(dir)}/${encodeURIComponent(path.basename(job.file))}`;
  }
  const server = await startServer(path.join(args.node, 'node_modules', 'three'), modelDirs);
  const origin = `http://127.0.0.1:${server.address().port}`;
  let context = null, failed = 0;
  try {
    // A profile of its own (playwright refuses --user-data-dir among the
    // arguments); no network beyond this server; WebGL 2 on SwiftShader.
    context = await chromium.launchPersistentContext(args.profile, {
      executablePath: args.chromium, headless: true,
      args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--no-first-run', '--disable-quic']});
    const page = context.pages()[0] || await context.newPage();
    const pageErrors = [];
    page.on('pageerror', error => pageErrors.push(String(error)));
    await page.goto(origin + '/page.html');
    await page.waitForFunction(() => window.pageReady === true, null, {timeout: 30000})
      .catch(() => { throw new Error('the page did not start: ' + pageErrors.join('; ')); });
    const version = await page.evaluate(() => {
      const gl = document.querySelector('canvas').getContext('webgl2');
      return gl ? gl.getParameter(gl.VERSION) + ', ' + gl.getParameter(gl.getExtension('WEBGL_debug_renderer_info') ?
        gl.getExtension('WEBGL_debug_renderer_info').UNMASKED_RENDERER_WEBGL : gl.RENDERER) : 'no WebGL 2';
    });
    const revision = await page.evaluate(() => window.threeRevision);
    const browser = context.browser();
    console.log(`renderer: three.js r${revision} in Chromium ${browser ? browser.version() : '(version unknown)'}; ${version}`);
    for (const job of jobs) {
      const started = Date.now();
      try {
        const data = await page.evaluate(j => window.drawJob(j), {...job, url: origin + job.url});
        writePng(job.out, job.width, job.height, Buffer.from(data, 'base64'));
        console.log(`${job.name}: drawn (${job.colour}, ${job.light}) in ${Date.now() - started} ms -> ${job.out}`);
      } catch (error) {
        ++failed;
        console.log(`${job.name}: NOT DRAWN: ${error.message.split('\n')[0]}`);
      }
    }
  } finally {
    if (context) await context.close();
    server.close();
  }
  return failed ? 1 : 0;
}

main().then(code => process.exit(code), error => { console.error(error); process.exit(1); });
