// The web viewer: the model of ?company=C&model=M[&folder=F] drawn with three.js, its part list
// and properties beside it, its sub-models and documents. The model arrives as binary glTF whose
// nodes name their element ("extras.element", the six-digit element id of model.json).
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const query = new URLSearchParams(location.search);
const company = query.get('company') || '';
const modelFolder = query.get('model') || '';
const folder = (query.get('folder') || '').replace(/^\/+|\/+$/g, '');
const PAGE_COLOUR = 0xf1f3f7;

const $ = (id) => document.getElementById(id);
const view = $('view');
const canvas = $('canvas');
const state = { elements: [], meshes: new Map(), selected: -1, structure: null, frames: 0 };
// For tests and automation: the page's state ("loading", "ready", "error") is also on <body>.
window.sparescope = state;

function dataUrl(name, extra = {}) {
  const params = new URLSearchParams({ company, model: modelFolder, ...extra });
  return `${name}?${params}`;
}

function pageUrl(subFolder) {
  const params = new URLSearchParams({ company, model: modelFolder });
  if (subFolder) params.set('folder', subFolder);
  return `native_qvl.html?${params}`;
}

function setState(value, text) {
  document.body.dataset.state = value;
  const message = $('message');
  message.hidden = value === 'ready';
  message.classList.toggle('error', value === 'error');
  if (text) message.textContent = text;
}

function element(tag, attributes = {}, ...children) {
  const made = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'className') made.className = value;
    else if (key.startsWith('on')) made.addEventListener(key.slice(2), value);
    else made.setAttribute(key, value);
  }
  for (const child of children) made.append(child);
  return made;
}

const icon = (code) => element('span', { className: 'icon' }, String.fromCodePoint(code));

// --- 3D view ---------------------------------------------------------------------------------

const renderer = new THREE.WebGLRenderer({ canvas, antialias: true });
renderer.setPixelRatio(Math.min(window.devicePixelRatio, 2));
const scene = new THREE.Scene();
scene.background = new THREE.Color(PAGE_COLOUR);
const camera = new THREE.PerspectiveCamera(40, 1, 0.01, 1000);
scene.add(new THREE.HemisphereLight(0xffffff, 0x8d96a3, 2.2));
const sun = new THREE.DirectionalLight(0xffffff, 2.0);
sun.position.set(0.5, 1, 0.8);
camera.add(sun);
scene.add(camera);
const controls = new OrbitControls(camera, canvas);
controls.screenSpacePanning = true;
let model = null;
let renderQueued = false;

function render() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => {
    renderQueued = false;
    renderer.render(scene, camera);
    state.frames += 1;
    if (model && document.body.dataset.state === 'loading') setState('ready');
  });
}
controls.addEventListener('change', render);

function resize() {
  const width = view.clientWidth;
  const height = view.clientHeight;
  renderer.setSize(width, height, false);
  camera.aspect = width / Math.max(height, 1);
  camera.updateProjectionMatrix();
  render();
}
new ResizeObserver(resize).observe(view);

function frame() {
  if (!model) return;
  const box = new THREE.Box3().setFromObject(model);
  const size = box.getSize(new THREE.Vector3()).length() || 1;
  const centre = box.getCenter(new THREE.Vector3());
  const distance = size / (2 * Math.tan((camera.fov * Math.PI) / 360)) * 1.1;
  const direction = new THREE.Vector3(1, 0.8, 1.2).normalize();
  camera.position.copy(centre).addScaledVector(direction, distance);
  camera.near = distance / 100;
  camera.far = distance * 100;
  camera.updateProjectionMatrix();
  controls.target.copy(centre);
  controls.update();
  render();
}

// The highlight colour of a part: a green of its own brightness, never darker than 0.25.
function greenish(colour) {
  const m = Math.max((colour.r + colour.g + colour.b) / 3, 0.25);
  return new THREE.Color(m * 0.25, m, m * 0.25);
}

function highlight(index, on) {
  const id = state.elements[index]?.id;
  for (const mesh of state.meshes.get(id) || []) {
    if (on) {
      mesh.userData.own ??= mesh.material;
      const lit = mesh.userData.own.clone();
      lit.color = greenish(mesh.userData.own.color);
      // Opaque, so that a see-through part stands out as well.
      lit.transparent = false;
      lit.opacity = 1;
      mesh.material = lit;
    } else if (mesh.userData.own) {
      mesh.material.dispose();
      mesh.material = mesh.userData.own;
    }
  }
}

// A click (not a drag) on the model selects the element under the pointer; on nothing, none.
let pressed = null;
canvas.addEventListener('pointerdown', (e) => { pressed = { x: e.clientX, y: e.clientY }; });
canvas.addEventListener('pointerup', (e) => {
  if (!pressed || Math.hypot(e.clientX - pressed.x, e.clientY - pressed.y) > 6 || !model) return;
  const bounds = canvas.getBoundingClientRect();
  const pointer = new THREE.Vector2(((e.clientX - bounds.left) / bounds.width) * 2 - 1,
    -((e.clientY - bounds.top) / bounds.height) * 2 + 1);
  const ray = new THREE.Raycaster();
  ray.setFromCamera(pointer, camera);
  const hit = ray.intersectObject(model, true).find((h) => h.object.userData.element);
  select(hit ? state.elements.findIndex((el) => el.id === hit.object.userData.element) : -1);
});

// --- Panels ----------------------------------------------------------------------------------

function documentsOf(orderNumber) {
  const documents = state.structure?.documents || [];
  return orderNumber ? documents.filter((d) => d.orderNumber === orderNumber) : documents;
}

function documentList(list, documents) {
  list.replaceChildren(...documents.map((d) => element('li', {},
    icon(0xf1c1),
    element('a', { href: dataUrl('document', { file: d.file }), target: '_blank',
      rel: 'noopener', 'data-automation': 'webviewer/documents/open' }, d.file))));
}

function showProperties(item) {
  const rows = [];
  const add = (name, value) => { if (value) rows.push(element('dt', {}, name), element('dd', {}, value)); };
  add('Name', item.displayName || item.name);
  add('Description', item.description);
  add('Order number', item.orderNumber);
  add('Dimension', item.dimension && `${item.dimension} ${item.dimensionUnit}`);
  add('Weight', item.weight && `${item.weight} ${item.weightUnit}`);
  if (item.dataType) add('Type', item.dataType === 'Assembly' ? 'Assembly' : 'Part');
  if (item.isBuyPart === 'Yes') add('Orderable', 'Yes');
  for (const [name, value] of Object.entries(item.userDefined || {})) add(name, value);
  $('properties').replaceChildren(...rows);
  $('properties-title').textContent = state.selected >= 0 ? 'Part' : 'Model';
  documentList($('part-documents'), item.orderNumber ? documentsOf(item.orderNumber) : []);
}

function select(index) {
  if (state.selected >= 0) {
    highlight(state.selected, false);
    $('parts').children[state.selected]?.classList.remove('selected');
  }
  state.selected = index;
  if (index >= 0) {
    highlight(index, true);
    const row = $('parts').children[index];
    row?.classList.add('selected');
    row?.scrollIntoView({ block: 'nearest' });
    showProperties(state.elements[index]);
  } else {
    showProperties(state.structure);
  }
  render();
}

function fillParts() {
  const rows = state.elements.map((el, index) => {
    const row = element('li', { 'data-automation': 'webviewer/parts/item', 'data-id': el.id,
      onclick: () => select(index === state.selected ? -1 : index) },
    icon(el.dataType === 'Assembly' ? 0xf1b3 : 0xf1b2),
    element('span', { className: 'name' }, el.displayName));
    if (documentsOf(el.orderNumber).length && el.orderNumber) row.append(icon(0xf1c1));
    if (el.subModel) {
      row.append(element('button', { className: 'icon', title: 'Open the sub-model',
        'data-automation': 'webviewer/parts/open-sub-model',
        onclick: (e) => { e.stopPropagation(); location.href = pageUrl(el.subModel); } },
      String.fromCodePoint(0xf061)));
    }
    return row;
  });
  $('parts').replaceChildren(...rows);
  $('part-count').textContent = `(${rows.length})`;
}

// The sub-model tree of the top model: its first folder is the root, the others below it.
function fillTree(folders) {
  if (folders.length < 2) return;
  const clean = (f) => f.replace(/^\/+|\/+$/g, '');
  const rootDepth = clean(folders[0].folder).split('/').filter(Boolean).length;
  const items = folders.map((f, i) => {
    const path = i === 0 ? '' : clean(f.folder);
    const depth = i === 0 ? 0 : Math.max(1, path.split('/').length - rootDepth);
    const row = element('li', { 'data-automation': 'webviewer/models/item',
      onclick: () => { location.href = pageUrl(path); } },
    icon(path === folder ? 0xf07c : 0xf07b), element('span', { className: 'name' }, f.name));
    row.style.paddingLeft = `${8 + depth * 16}px`;
    if (path === folder) row.classList.add('selected');
    return row;
  });
  $('tree').replaceChildren(...items);
  $('tree-card').hidden = false;
}

$('home').addEventListener('click', frame);
$('panel').addEventListener('click', () => {
  $('side').classList.toggle('closed');
  $('panel').classList.toggle('on', !$('side').classList.contains('closed'));
  resize();
});
$('panel').classList.add('on');
$('documents').addEventListener('click', () => {
  const card = $('documents-card');
  card.hidden = !card.hidden;
  $('documents').classList.toggle('on', !card.hidden);
  if (!card.hidden) card.scrollIntoView({ block: 'nearest' });
});
if (folder) {
  $('up').hidden = false;
  $('up').addEventListener('click', () => {
    location.href = pageUrl(folder.split('/').slice(0, -1).join('/'));
  });
}

async function fetchOk(url, what) {
  const answer = await fetch(url, { credentials: 'same-origin' });
  if (!answer.ok) {
    const text = answer.status === 401 ? 'A login of the company is needed.'
      : answer.status === 404 ? `The ${what} was not found.` : `The ${what} could not be loaded (${answer.status}).`;
    throw new Error(text);
  }
  return answer;
}

async function start() {
  const extra = folder ? { folder } : {};
  const structure = await (await fetchOk(dataUrl('model.json', extra), 'model')).json();
  state.structure = structure;
  state.elements = structure.elements;
  const name = structure.description || structure.name || modelFolder;
  $('model-name').textContent = name;
  document.title = `${name} – Sparescope`;
  fillParts();
  showProperties(structure);
  documentList($('all-documents'), structure.documents);
  $('documents').disabled = structure.documents.length === 0;
  const top = folder ? await (await fetchOk(dataUrl('model.json'), 'model')).json() : structure;
  fillTree(top.folders);

  const bytes = await (await fetchOk(dataUrl('model.glb', extra), 'model')).arrayBuffer();
  const gltf = await new GLTFLoader().parseAsync(bytes, '');
  model = gltf.scene;
  model.traverse((node) => {
    const id = node.userData?.element;
    if (node.isMesh && id) {
      if (!state.meshes.has(id)) state.meshes.set(id, []);
      state.meshes.get(id).push(node);
    }
  });
  scene.add(model);
  frame();
}

start().catch((error) => {
  console.error(error);
  setState('error', error.message);
});
