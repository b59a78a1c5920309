#!/usr/bin/env node
// The Khronos glTF Validator as an outside oracle for the engine's glTF reader.
//
//   node gltf_validator_oracle.js --validator DIR --verdict EXE --work DIR [--models DIR]
//
// DIR of --validator is the npm package gltf-validator (its folder under
// node_modules), EXE the native verdict tool (tests/fuzz/gltf_verdict.cpp:
// "PATH ok" or "PATH refused: REASON" per file), --work a scratch folder for
// the mutants, --models Debian's assimp-testmodels (/usr/share/assimp/models).
//
// Files judged: every .gltf and .glb of the package (glTF 2.0, and the glTF
// 1.0 files, which the validator reads and reports as errors), and mutants
// written here: good files with one fault each, made from outside (an index
// out of range or 4294967295 / 4294967296, a missing reference in scenes,
// meshes, materials, skins, animations and morph targets, a root listed twice,
// versions, a required made-up extension, views past their buffers, bad index
// and joint data, container faults, deep nesting), plus a few valid variants
// the engine must load (a sparse accessor, version 2.1, 4000 levels of extras).
// Then the cases of tests/oracle/gltf_cases.py (a table written from glTF 2.0
// itself: one-fault and unusual files, each with the validator's expected
// verdict, which is checked against its report first, so that a case cannot
// drift from what its file is).
//
// The rules (the expectations are these, never the reader's current verdicts):
//   1. A file whose report has an error with a code in MUST_REFUSE (within its
//      pointer scope, where one is given) must be refused.
//   2. A file whose report has no errors must load, unless the engine refuses
//      it naming an extension of its extensionsRequired (one it does not
//      support).
//   3. From glTF 2.0 itself (the Khronos document, sections cited as §),
//      beyond the validator's errors: a file that requires a made-up
//      extension (MADE_UP_EXTENSIONS: no implementation can have it; §3.12,
//      extensionsRequired lists the extensions "required to load and/or
//      render") must be refused naming it; a file whose asset.version is not
//      2.x, or whose asset.minVersion is above 2.0, must be refused (§3.2:
//      minVersion is "a minimum version that a client implementation MUST
//      support in order to load the asset").
//      A case of the table whose `refuse` says why glTF 2.0 forbids what
//      the validator lets pass must be refused too.
//   4. Errors outside MUST_REFUSE bind nothing: either verdict agrees.
//   4a. A case with a `reason` pattern that the engine refuses must be
//      refused with a reason matching it (the JSON path, the actual fault).
//   4b. A valid case with a `limit` (a small file that would cost far more
//      than its size) may be refused with a reason naming a limit; loaded or
//      refused, it must stay within the cost budget (BUDGET), measured on its
//      own run of the verdict tool.
//   5. Where the engine knowingly differs: EXCEPTIONS below (mirrored in
//      docs/proof.md, "Outside oracles").
//   6. When the validator itself fails on a file (its runtime stops with an
//      uncaught exception on deep nesting, or it rejects the input) the file
//      has no verdict: it is printed as such and counted neither way. The
//      engine must still not crash on it.
//   7. An engine crash (the sanitizers end the verdict tool) fails the test.
// Exit code 1 on any disagreement outside EXCEPTIONS or any crash.
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

// Codes of validator errors the engine must refuse, each with why it touches
// what the engine reads. `scope` limits a code to messages whose JSON pointer
// starts with it.
const MUST_REFUSE = {
  INVALID_JSON: 'the JSON cannot be parsed: nothing the reader reads is defined',
  TYPE_MISMATCH: 'a property of the wrong JSON type: the reader parses the whole document (its glTF library reads samplers, cameras, animations too); a wrong type is a document it would misread',
  ARRAY_TYPE_MISMATCH: 'an array element of the wrong type (an index list holding a string): as TYPE_MISMATCH',
  INVALID_INDEX: 'an index that is negative or not an integer: every reference the reader follows is an index',
  UNDEFINED_PROPERTY: 'a required property missing (attributes, count, componentType, buffer, joints ...): the reader would have to invent it',
  DUPLICATE_ELEMENTS: 'scene.nodes, node.children or skin.joints naming a node twice: a root drawn twice, a child with two places, a joint twice',
  UNRESOLVED_REFERENCE: 'an index pointing at nothing (§3.3: indices MUST point to existing elements), in what is drawn or in the skins, animations and morph targets the reader parses',
  UNKNOWN_ASSET_MAJOR_VERSION: 'asset.version is not 2.x: the reader reads glTF 2.0 only; a 1.0 or 3.0 document means other things by the same names',
  ASSET_MIN_VERSION_GREATER_THAN_VERSION: 'asset.minVersion above asset.version: the header the reader checks contradicts itself',
  IO_ERROR: { why: 'a buffer file that cannot be read: the geometry is not there (images are the texture manager\'s, not the reader\'s)', scope: '/buffers/' },
  BUFFER_MISSING_GLB_DATA: 'a buffer in a BIN chunk the .glb does not have',
  BUFFER_BYTE_LENGTH_MISMATCH: 'a buffer shorter than its byteLength: views into it read past its end',
  BUFFER_VIEW_TOO_LONG: 'a buffer view reaching past its buffer: the reader would read outside the buffer',
  ACCESSOR_TOO_LONG: 'an accessor reaching past its buffer view',
  ACCESSOR_SMALL_BYTESTRIDE: 'a stride smaller than the element: elements the reader reads overlap',
  ACCESSOR_INDEX_OOB: 'an index beyond the primitive\'s vertices: the reader would draw vertices that are not there',
  ACCESSOR_INDEX_PRIMITIVE_RESTART: 'an index equal to its type\'s maximum (255, 65535, 4294967295), which glTF forbids (§3.7.2.1): the reader would have to give it a meaning',
  ACCESSOR_INVALID_FLOAT: 'NaN or infinity in accessor data the reader copies into vertex buffers and bounds',
  ACCESSOR_JOINTS_INDEX_OOB: 'a joint index beyond its skin\'s joints: the reader turns joint indices into bones',
  ACCESSOR_NORMALIZED_INVALID: '`normalized` on a float or 32-bit accessor: the reader would have to guess what the values mean',
  ACCESSOR_ANIMATION_INPUT_NON_INCREASING: 'key times that do not rise: no key is found for a time (used or not: everything a file holds is validated)',
  ACCESSOR_ANIMATION_INPUT_NEGATIVE: 'a negative key time: a clip that starts before its start',
  INVALID_URI: { why: 'a buffer\'s uri that is no URI (a broken data URI): its bytes are undefined', scope: '/buffers/' },
  BUFFER_VIEW_INVALID_BYTE_STRIDE: 'a byteStride on a view whose elements glTF packs (sparse indices and values, animation keys, inverse bind matrices, indices): read packed it gives other values than read strided',
  MESH_PRIMITIVE_UNEQUAL_ACCESSOR_COUNT: 'attributes of one primitive with different counts: some vertices lack a normal or texture coordinate the reader reads',
  MESH_PRIMITIVE_ATTRIBUTES_ACCESSOR_INVALID_FORMAT: 'an attribute in a type glTF forbids for its semantic (a VEC2 POSITION): the reader reads each semantic in its glTF types',
  MESH_PRIMITIVE_INDICES_ACCESSOR_INVALID_FORMAT: 'indices that are not SCALAR unsigned integers',
  MESH_PRIMITIVE_JOINTS_WEIGHTS_MISMATCH: 'JOINTS_n without WEIGHTS_n (or the reverse): the skin weights the reader reads are undefined',
  MESH_PRIMITIVE_INDEXED_SEMANTIC_CONTINUITY: 'TEXCOORD_1 without TEXCOORD_0 (a gap in a set): the reader reads TEXCOORD_0 and TEXCOORD_1 by name, and materials name sets by number',
  MESH_PRIMITIVE_TOO_FEW_TEXCOORDS: 'a material texture naming a TEXCOORD set the primitive lacks: the engine would sample with coordinates that are not there',
  NODE_LOOP: 'a loop of nodes: no world transform exists',
  NODE_PARENT_OVERRIDE: 'a node with two parents: two world transforms',
  SCENE_NON_ROOT_NODE: 'a scene naming a node that is another node\'s child: drawn twice, or with two transforms',
  NODE_SKIN_WITH_NON_SKINNED_MESH: 'a skin on a node whose mesh has no JOINTS_0: the reader makes bones of node.skin for a mesh no joint moves',
  NODE_MATRIX_TRS: 'a node with both a matrix and TRS: which local transform the reader should use is undefined',
  GLB_INVALID_MAGIC: 'the .glb container the reader splits: not a glTF binary',
  GLB_INVALID_VERSION: 'a .glb container version other than 2 (glTF 1.0\'s binary glTF)',
  GLB_LENGTH_TOO_SMALL: 'the .glb header\'s length is too small for its chunks',
  GLB_LENGTH_MISMATCH: 'the .glb header\'s length is not the file\'s: cut short, or more than it says',
  GLB_CHUNK_LENGTH_UNALIGNED: 'a .glb chunk length not a multiple of 4',
  GLB_CHUNK_TOO_BIG: 'a .glb chunk reaching past the file',
  GLB_DUPLICATE_CHUNK: 'two JSON or two BIN chunks: which one the reader should use is undefined',
  GLB_EMPTY_CHUNK: 'a .glb chunk of zero length',
  GLB_UNEXPECTED_BIN_CHUNK: 'a BIN chunk where the JSON chunk belongs',
  GLB_UNEXPECTED_END_OF_CHUNK_DATA: 'a .glb cut inside a chunk',
  GLB_UNEXPECTED_END_OF_CHUNK_HEADER: 'a .glb cut inside a chunk header',
  GLB_UNEXPECTED_END_OF_HEADER: 'a .glb cut inside its header',
  GLB_UNEXPECTED_FIRST_CHUNK: 'a .glb whose first chunk is not JSON',
};

// Extensions no implementation has: a file requiring one cannot be loaded.
const MADE_UP_EXTENSIONS = ['EXT_dravnix_made_up', 'KHR_materials_dravnix_made_up'];

// What a case with a `limit` may cost, on its own run of the sanitizer-built
// verdict tool (about 10 MB and a few milliseconds for a small file): a file
// under a megabyte must not make the reader take more than a few hundred
// megabytes or several seconds.
const BUDGET = { seconds: 5, megabytes: 400 };

// Where the engine knowingly differs from the rules: file (as printed) ->
// { engine: the verdict it gives, why }. Mirrored in docs/proof.md.
const EXCEPTIONS = {
  'glTF2/TestNoRootNode/SceneWithoutNodes.gltf': { engine: 'refused', why: 'valid, but its one scene has no nodes: the engine refuses a model with nothing to draw ("it has nothing to draw")' },
};

// ---- arguments -----------------------------------------------------------------

function parseArgs(argv) {
  const args = { models: '/usr/share/assimp/models' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!['validator', 'verdict', 'work', 'models'].includes(key) || i + 1 >= argv.length) {
      process.stderr.write(fs.readFileSync(__filename, 'utf8').split('\n').slice(1, 11).join('\n') + '\n');
      process.exit(2);
    }
    args[key] = path.resolve(argv[i + 1]);
  }
  for (const key of ['validator', 'verdict', 'work'])
    if (!args[key]) { process.stderr.write(`--${key} is missing\n`); process.exit(2); }
  return args;
}

// ---- files -----------------------------------------------------------------------

function modelFiles(root) {
  const found = [];
  (function walk(dir) {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.(gltf|glb)$/i.test(entry.name)) found.push(full);
    }
  })(root);
  return found;
}

// The JSON of a .gltf or .glb, or null.
function jsonOf(bytes) {
  try {
    if (bytes.length >= 20 && bytes.toString('latin1', 0, 4) === 'glTF')
      return JSON.parse(bytes.toString('utf8', 20, 20 + bytes.readUInt32LE(12)));
    return JSON.parse(bytes.toString('utf8'));
  } catch (e) {
    return null;
  }
}

function makeGlb(json, bin) {
  const pad = (buf, byte) => Buffer.concat([buf, Buffer.alloc((4 - (buf.length % 4)) % 4, byte)]);
  const jsonChunk = pad(Buffer.from(JSON.stringify(json)), 0x20);
  const parts = [jsonChunk];
  const header = (length, type) => { const h = Buffer.alloc(8); h.writeUInt32LE(length, 0); h.write(type, 4, 'latin1'); return h; };
  const chunks = [header(jsonChunk.length, 'JSON'), jsonChunk];
  if (bin) { const b = pad(bin, 0); chunks.push(header(b.length, 'BIN\0'), b); parts.push(b); }
  const body = Buffer.concat(chunks);
  const head = Buffer.alloc(12);
  head.write('glTF', 0, 'latin1');
  head.writeUInt32LE(2, 4);
  head.writeUInt32LE(12 + body.length, 8);
  return Buffer.concat([head, body]);
}

function splitGlb(bytes) {
  const jsonLength = bytes.readUInt32LE(12);
  const json = JSON.parse(bytes.toString('utf8', 20, 20 + jsonLength));
  const binStart = 20 + jsonLength;
  const bin = binStart + 8 <= bytes.length ? bytes.subarray(binStart + 8, binStart + 8 + bytes.readUInt32LE(binStart)) : null;
  return { json, bin };
}

// ---- mutants ---------------------------------------------------------------------

const clone = (value) => JSON.parse(JSON.stringify(value));

// Sets the value at a JSON pointer ("/a/0/b").
function setAt(doc, pointer, value) {
  const keys = pointer.split('/').slice(1);
  let at = doc;
  for (const key of keys.slice(0, -1)) at = at[key];
  at[keys[keys.length - 1]] = value;
}
function getAt(doc, pointer) {
  return pointer.split('/').slice(1).reduce((at, key) => at[key], doc);
}

// A data: URI buffer's bytes, and back.
const dataBytes = (uri) => Buffer.from(uri.slice(uri.indexOf(',') + 1), 'base64');
const dataUri = (bytes) => 'data:application/octet-stream;base64,' + bytes.toString('base64');

function makeMutants(models) {
  const g2 = path.join(models, 'glTF2');
  const box = JSON.parse(fs.readFileSync(path.join(g2, 'BoxTextured-glTF-Embedded/BoxTextured.gltf')));
  const skin = JSON.parse(fs.readFileSync(path.join(g2, 'simple_skin/simple_skin.gltf')));
  const morphDir = path.join(g2, 'glTF-Sample-Models/AnimatedMorphCube-glTF');
  const morph = JSON.parse(fs.readFileSync(path.join(morphDir, 'AnimatedMorphCube.gltf')));
  morph.buffers[0].uri = dataUri(fs.readFileSync(path.join(morphDir, morph.buffers[0].uri)));  // self-contained
  const glb = fs.readFileSync(path.join(g2, 'BoxTextured-glTF-Binary/BoxTextured.glb'));

  const mutants = [];  // { name, bytes }
  const json = (name, doc) => mutants.push({ name: name + '.gltf', bytes: Buffer.from(JSON.stringify(doc)) });
  const edit = (name, base, change) => { const doc = clone(base); change(doc); json(name, doc); };

  json('morph-embedded', morph);  // the control: the base every morph mutant starts from

  // Each reference: one past its array, 4294967295 (uint32 max), 4294967296 (2^32).
  const refs = [
    ['box', box, '/scene', (d) => d.scenes.length],
    ['box', box, '/scenes/0/nodes/0', (d) => d.nodes.length],
    ['box', box, '/nodes/0/children/0', (d) => d.nodes.length],
    ['box', box, '/nodes/1/mesh', (d) => d.meshes.length],
    ['box', box, '/meshes/0/primitives/0/indices', (d) => d.accessors.length],
    ['box', box, '/meshes/0/primitives/0/attributes/POSITION', (d) => d.accessors.length],
    ['box', box, '/meshes/0/primitives/0/attributes/TEXCOORD_0', (d) => d.accessors.length],
    ['box', box, '/meshes/0/primitives/0/material', (d) => d.materials.length],
    ['box', box, '/materials/0/pbrMetallicRoughness/baseColorTexture/index', (d) => d.textures.length],
    ['box', box, '/textures/0/source', (d) => d.images.length],
    ['box', box, '/textures/0/sampler', (d) => d.samplers.length],
    ['box', box, '/accessors/2/bufferView', (d) => d.bufferViews.length],
    ['box', box, '/bufferViews/0/buffer', (d) => d.buffers.length],
    ['skin', skin, '/nodes/0/skin', (d) => d.skins.length],
    ['skin', skin, '/skins/0/joints/0', (d) => d.nodes.length],
    ['skin', skin, '/skins/0/inverseBindMatrices', (d) => d.accessors.length],
    ['skin', skin, '/animations/0/channels/0/target/node', (d) => d.nodes.length],
    ['skin', skin, '/animations/0/channels/0/sampler', (d) => d.animations[0].samplers.length],
    ['skin', skin, '/animations/0/samplers/0/input', (d) => d.accessors.length],
    ['morph', morph, '/meshes/0/primitives/0/targets/0/POSITION', (d) => d.accessors.length],
  ];
  for (const [label, base, pointer, length] of refs) {
    const slug = pointer.slice(1).replace(/\//g, '.');
    for (const [tag, value] of [['out', length(base)], ['4294967295', 4294967295], ['4294967296', 4294967296]])
      edit(`${label}-${slug}-${tag}`, base, (d) => setAt(d, pointer, value));
  }

  // The node graph and the scene.
  edit('box-scene-root-twice', box, (d) => { d.scenes[0].nodes = [0, 0]; });
  edit('box-child-twice', box, (d) => { d.nodes[0].children = [1, 1]; });
  edit('box-child-two-parents', box, (d) => { d.nodes.push({ children: [1] }); d.scenes[0].nodes = [0, 2]; });
  edit('box-node-loop', box, (d) => { d.nodes[1].children = [0]; });
  edit('box-matrix-and-trs', box, (d) => { d.nodes[0].translation = [1, 0, 0]; });
  edit('box-skin-on-mesh-without-joints', box, (d) => { d.skins = [{ joints: [0] }]; d.nodes[1].skin = 0; });
  edit('skin-joint-twice', skin, (d) => { d.skins[0].joints = [1, 1]; });

  // The asset's version and required extensions.
  edit('box-version-1.0', box, (d) => { d.asset.version = '1.0'; });
  edit('box-version-3.0', box, (d) => { d.asset.version = '3.0'; });
  edit('box-minversion-2.1-over-version-2.0', box, (d) => { d.asset.minVersion = '2.1'; });
  edit('box-version-2.1-valid', box, (d) => { d.asset.version = '2.1'; });
  edit('box-version-2.1-minversion-2.1', box, (d) => { d.asset.version = '2.1'; d.asset.minVersion = '2.1'; });
  for (const ext of MADE_UP_EXTENSIONS)
    edit(`box-requires-${ext}`, box, (d) => { d.extensionsUsed = [ext]; d.extensionsRequired = [ext]; });

  // Types and required properties.
  edit('box-sampler-wrap-string', box, (d) => { d.samplers[0].wrapS = '10497'; });
  edit('box-primitive-without-attributes', box, (d) => { delete d.meshes[0].primitives[0].attributes; });
  edit('box-texcoord-set-missing', box, (d) => { d.materials[0].pbrMetallicRoughness.baseColorTexture.texCoord = 1; });

  // Views, accessors and their data (the box's one buffer holds positions at
  // 288.., texture coordinates at 576.. and 16-bit indices at 768..).
  edit('box-bufferview-past-buffer', box, (d) => { d.bufferViews[0].byteLength = 100; });
  edit('box-bufferview-offset-4294967296', box, (d) => { d.bufferViews[0].byteOffset = 4294967296; });
  edit('box-accessor-past-bufferview', box, (d) => { d.accessors[2].count = 100; });
  edit('box-accessor-count-4294967295', box, (d) => { d.accessors[0].count = 4294967295; });
  edit('box-buffer-longer-than-data', box, (d) => { d.buffers[0].byteLength = 10000; });
  const boxBytes = (change) => (d) => { const b = dataBytes(d.buffers[0].uri); change(b); d.buffers[0].uri = dataUri(b); };
  edit('box-index-past-vertices', box, boxBytes((b) => b.writeUInt16LE(24, 768)));
  edit('box-index-65535', box, boxBytes((b) => b.writeUInt16LE(65535, 768)));
  edit('box-position-nan', box, boxBytes((b) => b.writeFloatLE(NaN, 288)));
  edit('skin-joint-index-past-skin', skin, (d) => {
    // JOINTS_0 is buffer 1 from 0 (uint16 VEC4); vertex 0's first joint has weight 1.
    const b = dataBytes(d.buffers[1].uri); b.writeUInt16LE(7, 0); d.buffers[1].uri = dataUri(b);
  });
  // Valid: the positions as a sparse accessor whose one replaced element is
  // position 0 itself (so min and max still hold).
  edit('box-sparse-positions-valid', box, (d) => {
    const b = dataBytes(d.buffers[0].uri);
    const extra = Buffer.alloc(16);
    extra.writeUInt16LE(0, 0);                 // sparse index 0
    b.copy(extra, 4, 288, 300);                // position 0's value
    d.buffers.push({ byteLength: 16, uri: dataUri(extra) });
    d.bufferViews.push({ buffer: 1, byteOffset: 0, byteLength: 2 }, { buffer: 1, byteOffset: 4, byteLength: 12 });
    d.accessors[2].sparse = { count: 1, indices: { bufferView: 3, componentType: 5123 }, values: { bufferView: 4 } };
  });

  // Nesting: 4000 levels of objects in extras (valid), and 100000 levels of
  // arrays (the validator's runtime overflows its stack: no verdict).
  {
    const text = JSON.stringify(box);
    const deepObjects = '{"a":'.repeat(4000) + '{}' + '}'.repeat(4000);
    const deepArrays = '['.repeat(100000) + ']'.repeat(100000);
    mutants.push({ name: 'box-extras-4000-objects-deep-valid.gltf', bytes: Buffer.from(text.replace('"asset":{', `"asset":{"extras":${deepObjects},`)) });
    mutants.push({ name: 'box-extras-100000-arrays-deep.gltf', bytes: Buffer.from(text.replace('"asset":{', `"asset":{"extras":${deepArrays},`)) });
  }

  // The binary container.
  {
    const { json: gj, bin } = splitGlb(glb);
    const withHeader = (offset, value) => { const b = Buffer.from(glb); b.writeUInt32LE(value, offset); return b; };
    mutants.push({ name: 'glb-container-version-1.glb', bytes: withHeader(4, 1) });
    mutants.push({ name: 'glb-length-past-end.glb', bytes: withHeader(8, glb.length + 100) });
    mutants.push({ name: 'glb-cut-in-bin-chunk.glb', bytes: glb.subarray(0, glb.length - 200) });
    mutants.push({ name: 'glb-first-chunk-not-json.glb', bytes: withHeader(16, 0x004e4942) });
    const longer = clone(gj);
    longer.buffers[0].byteLength = bin.length + 1000;
    mutants.push({ name: 'glb-buffer-longer-than-bin.glb', bytes: makeGlb(longer, bin) });
    const noBin = clone(gj);
    mutants.push({ name: 'glb-without-bin-chunk.glb', bytes: makeGlb(noBin, null) });
  }
  return mutants;
}

// The table's cases, written into DIR by gltf_cases.py: [{ name, file, builds,
// expect, reason?, limit?, refuse? }] with file made absolute.
function makeCases(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const made = spawnSync('python3', [path.join(__dirname, 'gltf_cases.py'), dir], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error('gltf_cases.py failed: ' + made.stderr);
  return JSON.parse(fs.readFileSync(path.join(dir, 'cases.json'), 'utf8'))
    .map((c) => Object.assign(c, { file: path.join(dir, c.file) }));
}

// ---- the validator -----------------------------------------------------------------

// Runs the validator on each file in turn. An uncaught exception from its
// runtime while a file is being validated (its promise then never settles)
// ends that file with no verdict.
async function validateAll(validator, files) {
  let failCurrent = null;
  process.on('uncaughtException', (error) => {
    if (!failCurrent) throw error;
    failCurrent(error);
  });
  const results = new Map();
  for (const file of files) {
    const bytes = fs.readFileSync(file);
    const result = await new Promise((resolve) => {
      failCurrent = (error) => resolve({ noVerdict: 'the validator stopped: ' + String(error).split('\n')[0] });
      let validating;
      try {
        validating = validator.validateBytes(new Uint8Array(bytes), {
          uri: path.basename(file),
          maxIssues: 0,
          writeTimestamp: false,
          externalResourceFunction: (uri) => new Promise((ok, fail) => {
            fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)),
              (error, data) => (error ? fail(error.toString()) : ok(new Uint8Array(data))));
          }),
        });
      } catch (error) {
        failCurrent(error);
        return;
      }
      validating.then((report) => resolve({ report }),
        (error) => resolve({ noVerdict: 'the validator rejected it: ' + String(error).split('\n')[0] }));
    });
    failCurrent = null;
    results.set(file, result);
  }
  return results;
}

// ---- the engine ----------------------------------------------------------------------

// The verdict tool on every file at once; where it stops early (a crash), the
// files it did not answer are run one at a time, so the crash is pinned to
// its file and the others still get a verdict.
function engineVerdicts(exe, files) {
  const verdicts = new Map();
  const parse = (stdout, list) => {
    const lines = stdout.split('\n');
    list.forEach((file, i) => {
      const line = lines[i];
      if (line === undefined || !line.startsWith(file + ' ')) return;
      const rest = line.slice(file.length + 1);
      if (rest === 'ok') verdicts.set(file, { loaded: true });
      else if (rest.startsWith('refused: ')) verdicts.set(file, { loaded: false, reason: rest.slice(9) });
    });
  };
  const run = (list) => spawnSync(exe, list, { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (!files.length) return verdicts;
  const whole = run(files);
  if (whole.error) throw whole.error;
  parse(whole.stdout, files);
  for (const file of files) {
    if (verdicts.has(file)) continue;
    const alone = run([file]);
    parse(alone.stdout, [file]);
    if (!verdicts.has(file)) {
      const report = (alone.stderr || '').split('\n').filter((l) => /ERROR|SUMMARY|runtime error/.test(l)).slice(0, 3).join(' | ');
      verdicts.set(file, { crashed: `exit ${alone.status}${alone.signal ? ' ' + alone.signal : ''}: ${report || 'no verdict printed'}` });
    }
  }
  return verdicts;
}

// The verdict tool on one file, alone, with its time and peak memory (by
// /usr/bin/time where there is one, else the time only).
function costedVerdict(exe, file) {
  const timer = fs.existsSync('/usr/bin/time');
  const start = process.hrtime.bigint();
  const run = timer ? spawnSync('/usr/bin/time', ['-f', 'DV_COST %e %M', exe, file], { encoding: 'utf8', maxBuffer: 64 << 20 })
    : spawnSync(exe, [file], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const cost = /DV_COST [\d.]+ (\d+)/.exec(run.stderr || '');
  const line = (run.stdout || '').split('\n')[0];
  const rest = line.startsWith(file + ' ') ? line.slice(file.length + 1) : null;
  const verdict = rest === 'ok' ? { loaded: true } : rest && rest.startsWith('refused: ') ? { loaded: false, reason: rest.slice(9) }
    : { crashed: `exit ${run.status}: no verdict printed` };
  verdict.cost = { seconds, megabytes: cost ? Number(cost[1]) / 1024 : null };
  return verdict;
}

// ---- judging ---------------------------------------------------------------------------

const versionAbove20 = (v) => {
  const m = /^(\d+)\.(\d+)$/.exec(String(v));
  return m && (Number(m[1]) > 2 || (Number(m[1]) === 2 && Number(m[2]) > 0));
};

function judge(label, file, validation, engine, theCase) {
  const doc = jsonOf(fs.readFileSync(file));
  const required = doc && Array.isArray(doc.extensionsRequired) ? doc.extensionsRequired.filter((e) => typeof e === 'string') : [];
  const row = { label, validator: '', engine: '', verdict: '', note: '' };

  if (engine.crashed) row.engine = 'CRASHED ' + engine.crashed;
  else row.engine = engine.loaded ? 'ok' : 'refused: ' + engine.reason;

  let errors = [];
  if (validation.report) {
    errors = validation.report.issues.messages.filter((m) => m.severity === 0);
    const codes = [...new Set(errors.map((m) => m.code))];
    row.validator = errors.length ? `${errors.length} errors: ${codes.join(',')}` : 'valid';
  } else {
    row.validator = 'NO VERDICT (' + validation.noVerdict + ')';
  }

  if (!validation.report) {
    row.noVerdict = true;
    row.verdict = engine.crashed ? 'DISAGREE' : 'no verdict';
    row.note = engine.crashed ? 'no validator verdict, but the engine crashed' : 'the validator gave none; not counted';
    return row;
  }
  if (engine.crashed) { row.verdict = 'DISAGREE'; row.note = 'the engine crashed'; return row; }
  if (theCase) {
    const codes = new Set(errors.map((m) => m.code));
    const fits = theCase.expect === 'valid' ? errors.length === 0 : theCase.expect.every((c) => codes.has(c));
    if (!fits) {
      row.verdict = 'DISAGREE';
      row.note = `the case table expects the validator to say ${JSON.stringify(theCase.expect)}: gltf_cases.py does not build what it says`;
      return row;
    }
  }

  // What the rules expect: 'refuse' (with the rule), 'load', or null (free).
  let expect = null, because = '', namesExtension = null;
  const listed = errors.filter((m) => {
    const entry = MUST_REFUSE[m.code];
    return entry && (typeof entry === 'string' || String(m.pointer || '').startsWith(entry.scope));
  });
  const madeUp = required.filter((e) => MADE_UP_EXTENSIONS.includes(e));
  if (listed.length) {
    expect = 'refuse';
    because = 'listed errors: ' + [...new Set(listed.map((m) => `${m.code} at ${m.pointer}`))].slice(0, 3).join('; ');
  } else if (theCase && theCase.refuse) {
    expect = 'refuse';
    because = theCase.refuse;
  } else if (madeUp.length) {
    expect = 'refuse'; namesExtension = madeUp;
    because = 'it requires the made-up extension ' + madeUp.join(', ');
  } else if (doc && !(doc.asset && /^2\.(0|[1-9][0-9]*)$/.test(doc.asset.version))) {
    expect = 'refuse';
    because = `asset.version ${JSON.stringify(doc.asset && doc.asset.version)} is not glTF 2.x`;
  } else if (doc && versionAbove20(doc.asset.minVersion)) {
    expect = 'refuse';
    because = `asset.minVersion ${doc.asset.minVersion} is above the 2.0 the engine supports`;
  } else if (errors.length === 0) {
    expect = 'load';
  }

  if (theCase && theCase.limit && expect === 'load') {
    expect = 'limit';
    because = `beyond the ${theCase.limit} limit`;
  }

  const exception = EXCEPTIONS[label];
  let agrees;
  if (expect === 'refuse') {
    agrees = !engine.loaded && (!namesExtension || namesExtension.some((e) => engine.reason.includes(e)));
    row.note = 'must refuse: ' + because + (agrees ? '' : namesExtension ? ' (and name it)' : '');
  } else if (expect === 'limit') {
    const cost = engine.cost || {};
    const within = cost.seconds <= BUDGET.seconds && (cost.megabytes === null || cost.megabytes <= BUDGET.megabytes);
    const costText = `${cost.seconds.toFixed(1)} s, ${cost.megabytes === null ? '?' : Math.round(cost.megabytes)} MB`;
    agrees = within && (engine.loaded || /limit/i.test(engine.reason));
    row.note = `valid, ${because}: loaded or refused naming a limit, within ${BUDGET.seconds} s and ${BUDGET.megabytes} MB (took ${costText})`;
    row.cost = costText;
  } else if (expect === 'load') {
    const namedRequired = !engine.loaded && required.some((e) => engine.reason.includes(e));
    agrees = engine.loaded || namedRequired;
    row.note = namedRequired ? 'valid; refused naming a required extension it does not support' : 'valid: must load';
  } else {
    agrees = true;
    row.note = 'errors outside the list: either verdict';
  }
  if (agrees && !engine.loaded && theCase && theCase.reason && !new RegExp(theCase.reason).test(engine.reason)) {
    agrees = false;
    row.note += `; the reason must match /${theCase.reason}/`;
  }
  if (exception) {
    const holds = exception.engine === (engine.loaded ? 'loaded' : 'refused');
    row.verdict = agrees ? 'agree (stale exception)' : holds ? 'known difference' : 'DISAGREE';
    row.note = agrees ? 'in EXCEPTIONS, but the engine now follows the rules: remove it' : exception.why;
    return row;
  }
  row.verdict = agrees ? 'agree' : 'DISAGREE';
  return row;
}

// ---- main --------------------------------------------------------------------------------

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const validator = require(args.validator);

  const mutantDir = path.join(args.work, 'mutants');
  fs.rmSync(mutantDir, { recursive: true, force: true });
  fs.mkdirSync(mutantDir, { recursive: true });
  const entries = modelFiles(args.models).map((file) => ({ label: path.relative(args.models, file), file }));
  for (const mutant of makeMutants(args.models)) {
    const file = path.join(mutantDir, mutant.name);
    fs.writeFileSync(file, mutant.bytes);
    entries.push({ label: 'mutants/' + mutant.name, file });
  }
  for (const c of makeCases(path.join(args.work, 'cases')))
    entries.push({ label: 'cases/' + c.name, file: c.file, theCase: c });
  for (const label of Object.keys(EXCEPTIONS))
    if (!entries.some((e) => e.label === label)) throw new Error(`EXCEPTIONS names ${label}, which is not judged`);

  const files = entries.map((e) => e.file);
  const validations = await validateAll(validator, files);
  // Cases with a limit run alone, so that their cost is theirs.
  const costed = new Set(entries.filter((e) => e.theCase && e.theCase.limit).map((e) => e.file));
  const verdicts = engineVerdicts(args.verdict, files.filter((f) => !costed.has(f)));
  for (const file of costed) verdicts.set(file, costedVerdict(args.verdict, file));
  const rows = entries.map((e) => judge(e.label, e.file, validations.get(e.file), verdicts.get(e.file), e.theCase));

  const clip = (text, n) => (text.length > n ? text.slice(0, n - 1) + '…' : text);
  const widths = [68, 60, 64];
  console.log(`glTF Validator ${validator.version()} against the engine's reader (${path.basename(args.verdict)}), ${rows.length} files`);
  console.log(['file', 'validator', 'engine', 'verdict'].map((h, i) => h.padEnd(widths[i] || 0)).join(' | '));
  for (const r of rows)
    console.log([clip(r.label, widths[0]).padEnd(widths[0]), clip(r.validator, widths[1]).padEnd(widths[1]),
      clip(r.engine, widths[2]).padEnd(widths[2]), r.verdict].join(' | '));

  const count = (pred) => rows.filter(pred).length;
  const bad = rows.filter((r) => r.verdict === 'DISAGREE');
  const noVerdict = rows.filter((r) => r.noVerdict);
  const known = rows.filter((r) => r.verdict === 'known difference');
  const stale = rows.filter((r) => r.verdict.includes('stale'));
  const withCost = rows.filter((r) => r.cost);
  if (withCost.length) {
    console.log(`\nCost of the files beyond a limit (alone, sanitizer build; budget ${BUDGET.seconds} s, ${BUDGET.megabytes} MB):`);
    for (const r of withCost) console.log(`  ${r.label}: ${r.cost}; ${r.engine}`);
  }
  if (noVerdict.length) {
    console.log('\nNo verdict from the validator (counted neither way):');
    for (const r of noVerdict) console.log(`  ${r.label}: ${r.validator}; engine: ${r.engine}`);
  }
  if (known.length) {
    console.log('\nKnown differences (EXCEPTIONS, mirrored in docs/proof.md):');
    for (const r of known) console.log(`  ${r.label}: ${r.note}`);
  }
  if (stale.length) {
    console.log('\nExceptions no longer needed (remove them here and in docs/proof.md):');
    for (const r of stale) console.log(`  ${r.label}`);
  }
  if (bad.length) {
    console.log('\nDisagreements:');
    for (const r of bad) console.log(`  ${r.label}\n      validator: ${r.validator}\n      engine:    ${r.engine}\n      rule:      ${r.note}`);
  }
  console.log(`\n${count((r) => r.verdict.startsWith('agree'))} agree, ${bad.length} disagree, ` +
    `${known.length} known differences, ${noVerdict.length} without a validator verdict`);
  return bad.length ? 1 : 0;
}

main().then((code) => process.exit(code), (error) => { console.error(error); process.exit(2); });
