// The page around the virtual PC (tessera.js, built from web/web_host.cpp): the canvas, the
// keyboard and the wheel, the sound graph, dropped files as drive D:, enlist's wug.app as a
// download, and the buttons. The program runs on this thread and yields at every emulated
// frame; nextDisplayFrame() lets it go on at the next animation frame.
"use strict";

const kWidth = 720;
const kHeight = 400;
const kAspectHeight = 540;  // 720 x 540: 4:3 as a monitor showed it
const kSoundBlock = 2048;   // samples per pull of the sound graph, about 43 ms at 48 kHz
const kSoundHz = 48000;
const kWheelPixelsPerNotch = 100;

// DOM key names to the BIOS keys of the key script.
const kNamedKeys = {
  ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right",
  PageUp: "PgUp", PageDown: "PgDn", Home: "Home", End: "End", Insert: "Ins", Delete: "Del",
  Escape: "Esc", Enter: "Enter", Tab: "Tab", Backspace: "Backspace",
  F1: "F1", F2: "F2", F3: "F3", F4: "F4", F5: "F5", F6: "F6", F7: "F7", F8: "F8", F9: "F9",
  F10: "F10", F11: "F11", F12: "F12",
};

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d");
const stage = document.getElementById("stage");
const statusLine = document.getElementById("status");
const download = document.getElementById("download");

// Calls an exported function with its strings on the module's heap. Not ccall: it puts them on
// the C stack, and while the program is suspended at a frame's end it takes the call for
// an asynchronous one and leaves them there.
function callWithStrings(exported, ...args) {
  const allocated = [];
  const values = args.map((arg) => {
    if (typeof arg !== "string") return arg;
    const bytes = Module.lengthBytesUTF8(arg) + 1;
    const pointer = Module._malloc(bytes);
    Module.stringToUTF8(arg, pointer, bytes);
    allocated.push(pointer);
    return pointer;
  });
  try {
    return exported(...values);
  } finally {
    allocated.forEach((pointer) => Module._free(pointer));
  }
}

const tesseraPage = {
  loadedAt: performance.now(),
  firstFrameAt: null,
  shots: {},
  running: null,
  launches: [],
  launchWaiter: null,
  frameWaiters: [],
  lastPump: performance.now(),

  // The frame the program shows, 720 x 400 RGBA in the module's memory, put on the canvas
  // straight from there (a view, made afresh each time since the memory can grow).
  present(rgba) {
    const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, kWidth * kHeight * 4);
    context.putImageData(new ImageData(pixels, kWidth, kHeight), 0, 0);
    if (this.firstFrameAt === null) this.firstFrameAt = performance.now();
  },

  // A key script's shot: what the canvas shows now.
  shot(name) {
    this.shots[name] = context.getImageData(0, 0, kWidth, kHeight).data.slice();
  },

  // Emulated frames run since the page loaded.
  frames: 0,

  nextDisplayFrame() {
    return new Promise((resolve) => requestAnimationFrame(() => {
      ++this.frames;
      sound.pumpWhileSilent();
      resolve();
    }));
  },

  launchWanted() {
    return new Promise((resolve) => { this.launchWaiter = resolve; });
  },

  // program: "tessera" or "enlist"; art: a gallery piece; dropped: open drive D:;
  // keys: a key script, played at the same frames as the headless host plays it.
  launch({ program = "tessera", art = "", dropped = false, keys = "" } = {}) {
    if (!Module.calledRun) return;  // the module starts tessera itself once it is ready
    download.hidden = true;
    callWithStrings(Module._web_launch, program, art, dropped ? 1 : 0, keys);
    if (this.launchWaiter) {
      const wake = this.launchWaiter;
      this.launchWaiter = null;
      wake();
    }
  },

  programStarted(name) {
    this.running = name;
    statusLine.textContent = name;
    document.title = name;
  },

  programEnded(name, code) {
    this.running = null;
    statusLine.textContent = `${name} ended (${code})`;
    this.launches.push({ name, code });
    if (name === "enlist") offerApplication();
  },

  frameWorkMs() { return Module._web_frame_work_ms(); },
};
window.tesseraPage = tesseraPage;

// ---------------------------------------------------------------------------------------------
// Sound: an audio worklet plays blocks that this thread renders from the machine's sound system
// and hands over as it asks for them, once the browser lets sound start (at the first key or
// click). Until then the same pulls run from the animation frames and their output is dropped,
// so the music keeps its time.

// The worklet's code, loaded from a blob so that the site needs no file of its own for it. It
// asks for a block whenever it holds less than two, so one is always on its way; it plays
// silence only when none came in time. While `tapping` it keeps a copy of what it played.
const kWorkletSource = `
class PcSoundPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0;
    this.queued = 0;
    this.asked = 0;
    this.tap = null;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.block) {
        this.blocks.push(message.block);
        this.queued += message.block.length;
        --this.asked;
      } else if (message.tap === true) {
        this.tap = [];
      } else if (message.tap === false) {
        this.port.postMessage({ tapped: this.tap || [] });
        this.tap = null;
      }
    };
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    let at = 0;
    while (at < out.length && this.blocks.length > 0) {
      const block = this.blocks[0];
      const count = Math.min(out.length - at, block.length - this.offset);
      out.set(block.subarray(this.offset, this.offset + count), at);
      at += count;
      this.offset += count;
      this.queued -= count;
      if (this.offset === block.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    out.fill(0, at);
    if (this.tap) this.tap.push(out.slice());
    while (this.queued + this.asked * ${kSoundBlock} < 2 * ${kSoundBlock}) {
      ++this.asked;
      this.port.postMessage({ want: ${kSoundBlock} });
    }
    return true;
  }
}
registerProcessor("pc-sound-player", PcSoundPlayer);
`;

const sound = {
  context: null,
  player: null,
  gain: null,
  analyser: null,
  muted: false,
  allowed: false,
  ready: null,       // resolves once the worklet is in the graph
  tapWaiter: null,

  create() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    // At the headless host's rate, so that the page plays the samples a WAV of the run holds;
    // the browser converts to the device's.
    this.context = new AudioContextClass({ sampleRate: kSoundHz });
    // Sound starts with the user's first key or click, whatever the browser would allow.
    this.context.suspend();
    this.allowed = false;
    this.gain = this.context.createGain();
    this.analyser = this.context.createAnalyser();
    this.analyser.fftSize = 2048;
    this.gain.connect(this.analyser);
    this.analyser.connect(this.context.destination);
    const url = URL.createObjectURL(new Blob([kWorkletSource], { type: "text/javascript" }));
    this.ready = this.context.audioWorklet.addModule(url).then(() => {
      URL.revokeObjectURL(url);
      this.player = new AudioWorkletNode(this.context, "pc-sound-player",
                                         { numberOfInputs: 0, numberOfOutputs: 1,
                                           outputChannelCount: [1] });
      this.player.port.onmessage = (event) => this.answer(event.data);
      this.player.connect(this.gain);
    });
  },

  answer(message) {
    if (message.want) {
      const block = new Float32Array(message.want);
      this.fill(block);
      this.player.port.postMessage({ block }, [block.buffer]);
    } else if (message.tapped && this.tapWaiter) {
      const wake = this.tapWaiter;
      this.tapWaiter = null;
      wake(message.tapped);
    }
  },

  // What the worklet plays from now until stopTap(), as one Float32Array.
  startTap() { this.player.port.postMessage({ tap: true }); },
  stopTap() {
    return new Promise((resolve) => {
      this.tapWaiter = (blocks) => {
        const all = new Float32Array(blocks.reduce((sum, b) => sum + b.length, 0));
        let at = 0;
        for (const b of blocks) {
          all.set(b, at);
          at += b.length;
        }
        resolve(all);
      };
      this.player.port.postMessage({ tap: false });
    });
  },

  running() {
    return this.allowed && this.player !== null && this.context.state === "running";
  },

  fill(out) {
    const samples = Module._web_render_sound(out.length) >> 1;
    const heap = Module.HEAP16;
    for (let i = 0; i < out.length; ++i) out[i] = heap[samples + i] / 32768;
  },

  pumpWhileSilent() {
    const now = performance.now();
    const elapsed = Math.min(now - tesseraPage.lastPump, 250);
    tesseraPage.lastPump = now;
    if (this.running() || !tesseraPage.running) return;
    const frames = Math.round(elapsed / 1000 * this.rate());
    if (frames > 0) Module._web_render_sound(frames);
  },

  rate() { return this.context ? this.context.sampleRate : kSoundHz; },

  start() {
    this.allowed = true;
    if (this.context && this.context.state !== "running") this.context.resume();
  },

  setMuted(muted) {
    this.muted = muted;
    if (this.gain) this.gain.gain.value = muted ? 0 : 1;
  },

  // The largest sample the graph shows now, from 0 to 1.
  graphPeak() {
    if (!this.analyser) return 0;
    const data = new Float32Array(this.analyser.fftSize);
    this.analyser.getFloatTimeDomainData(data);
    return data.reduce((peak, value) => Math.max(peak, Math.abs(value)), 0);
  },
};
tesseraPage.sound = sound;

// ---------------------------------------------------------------------------------------------
// Keys and the wheel

function keyName(event) {
  if (event.ctrlKey && !event.altKey && /^[a-zA-Z]$/.test(event.key)) {
    return "Ctrl+" + event.key.toUpperCase();
  }
  if (event.ctrlKey && (event.key === "Pause" || event.key === "Cancel")) return "Ctrl+Break";
  if (event.altKey || event.metaKey) return null;
  return kNamedKeys[event.key] || null;
}

window.addEventListener("keydown", (event) => {
  sound.start();
  if (!Module.calledRun) return;
  if (event.target instanceof HTMLInputElement) return;
  if (event.altKey && event.key === "Enter") {
    toggleFullScreen();
    event.preventDefault();
    return;
  }
  const name = keyName(event);
  if (name === "Ctrl+Break") {
    Module._web_break();
  } else if (name) {
    callWithStrings(Module._web_key_name, name, event.repeat ? 1 : 0);
  } else if (event.key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey) {
    callWithStrings(Module._web_key_text, event.key, event.repeat ? 1 : 0);
  } else {
    return;
  }
  event.preventDefault();
});

let wheelPixels = 0;
canvas.addEventListener("wheel", (event) => {
  event.preventDefault();
  if (!Module.calledRun) return;
  const pixels = event.deltaMode === WheelEvent.DOM_DELTA_PIXEL ? event.deltaY
                                                                   : Math.sign(event.deltaY) * kWheelPixelsPerNotch;
  wheelPixels += pixels;
  // One notch is one Up or Down key; a small first step still counts as a notch.
  let notches = Math.trunc(wheelPixels / kWheelPixelsPerNotch);
  if (notches === 0 && Math.abs(pixels) > 0) notches = Math.sign(pixels);
  wheelPixels -= notches * kWheelPixelsPerNotch;
  if (Math.sign(wheelPixels) !== Math.sign(pixels)) wheelPixels = 0;
  for (let i = 0; i < Math.abs(notches); ++i) {
    // A spun wheel is a key held down: its notches beyond a full buffer are dropped.
    callWithStrings(Module._web_key_name, notches < 0 ? "Up" : "Down", 1);
  }
}, { passive: false });

window.addEventListener("pointerdown", () => sound.start());

// ---------------------------------------------------------------------------------------------
// Dropped files: drive D:

function emptyDropDirectory() {
  const remove = (path) => {
    for (const name of Module.FS.readdir(path)) {
      if (name === "." || name === "..") continue;
      const child = `${path}/${name}`;
      if (Module.FS.isDir(Module.FS.stat(child).mode)) {
        remove(child);
        Module.FS.rmdir(child);
      } else {
        Module.FS.unlink(child);
      }
    }
  };
  remove("/drop");
}

// A name from the user's file system as one path component in the page's own.
function safeName(name) {
  const plain = name.replace(/[\/\\\0]/g, "_");
  return plain === "." || plain === ".." || plain === "" ? "_" : plain;
}

async function writeFile(directory, file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  Module.FS.writeFile(`${directory}/${safeName(file.name)}`, bytes);
}

// Files with their paths inside the chosen folder (webkitRelativePath) keep those folders.
async function writeFiles(files) {
  emptyDropDirectory();
  for (const file of files) {
    const parts = (file.webkitRelativePath || file.name).split("/").map(safeName);
    let directory = "/drop";
    for (const part of parts.slice(0, -1)) {
      directory += "/" + part;
      if (!Module.FS.analyzePath(directory).exists) Module.FS.mkdir(directory);
    }
    await writeFile(directory, file);
  }
}

async function writeEntry(directory, entry) {
  if (entry.isFile) {
    await writeFile(directory, await new Promise((ok, fail) => entry.file(ok, fail)));
    return;
  }
  if (!entry.isDirectory) return;
  const path = `${directory}/${safeName(entry.name)}`;
  if (!Module.FS.analyzePath(path).exists) Module.FS.mkdir(path);
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
    if (batch.length === 0) break;
    for (const child of batch) await writeEntry(path, child);
  }
}

function openDrop() {
  tesseraPage.launch({ program: "tessera", dropped: true });
}

stage.addEventListener("dragover", (event) => {
  event.preventDefault();
  stage.classList.add("dropping");
});
stage.addEventListener("dragleave", () => stage.classList.remove("dropping"));
document.body.addEventListener("dragover", (event) => event.preventDefault());
document.body.addEventListener("drop", async (event) => {
  event.preventDefault();
  stage.classList.remove("dropping");
  sound.start();
  if (!Module.calledRun) return;
  const entries = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
    .filter((entry) => entry);
  if (entries.length > 0) {
    emptyDropDirectory();
    for (const entry of entries) await writeEntry("/drop", entry);
  } else {
    await writeFiles(event.dataTransfer.files);
  }
  openDrop();
});

for (const id of ["files", "folder"]) {
  document.getElementById(id).addEventListener("change", async (event) => {
    sound.start();
    if (event.target.files.length === 0) return;
    await writeFiles(event.target.files);
    event.target.value = "";
    openDrop();
  });
}

// ---------------------------------------------------------------------------------------------
// enlist's wug.app

function offerApplication() {
  const path = "/enlist/wug.app";
  if (!Module.FS.analyzePath(path).exists) return;
  const bytes = Module.FS.readFile(path);
  if (download.href) URL.revokeObjectURL(download.href);
  download.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  download.hidden = false;
  statusLine.textContent = "enlist wrote wug.app";
}

// ---------------------------------------------------------------------------------------------
// Scale, full screen, buttons

function fitScreen() {
  const aspect = document.getElementById("aspect").checked;
  const height = aspect ? kAspectHeight : kHeight;
  const box = stage.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  // The largest whole factor of device pixels that fits; a stage too small scales down.
  let scale = Math.floor(Math.min(box.width * ratio / kWidth, box.height * ratio / height));
  const cssScale = scale >= 1 ? scale / ratio : Math.min(box.width / kWidth, box.height / height);
  canvas.style.width = `${kWidth * cssScale}px`;
  canvas.style.height = `${height * cssScale}px`;
}

function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (stage.requestFullscreen) {
    stage.requestFullscreen();
  }
}

function saveScreenshot() {
  const stamp = new Date().toISOString().replace(/[-:]/g, "").replace("T", "-").slice(0, 15);
  canvas.toBlob((blob) => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = `${tesseraPage.running || "tessera"}-${stamp}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }, "image/png");
}

window.addEventListener("resize", fitScreen);
document.addEventListener("fullscreenchange", fitScreen);
document.getElementById("aspect").addEventListener("change", fitScreen);
document.getElementById("full").addEventListener("click", toggleFullScreen);
document.getElementById("shot").addEventListener("click", saveScreenshot);
document.getElementById("break").addEventListener("click", () => {
  if (Module.calledRun) Module._web_break();
  canvas.focus();
});
document.getElementById("mute").addEventListener("click", (event) => {
  sound.setMuted(!sound.muted);
  event.target.setAttribute("aria-pressed", String(sound.muted));
  event.target.textContent = sound.muted ? "unmute" : "mute";
});
document.getElementById("tessera").addEventListener("click", () => {
  tesseraPage.launch({ program: "tessera" });
  canvas.focus();
});
document.getElementById("enlist").addEventListener("click", () => {
  tesseraPage.launch({ program: "enlist" });
  canvas.focus();
});
fitScreen();

// ---------------------------------------------------------------------------------------------
// The module: tessera starts on the gallery, or on the piece the address names (?art=NAME),
// or on a file of the same site (?play=URL, relative to this page) fetched onto drive D:.

async function launchPlay(address) {
  const url = new URL(address, location.href);
  const response = url.origin === location.origin ? await fetch(url) : null;
  if (!response || !response.ok) return false;
  const name = safeName(decodeURIComponent(url.pathname.split("/").pop()));
  emptyDropDirectory();
  Module.FS.writeFile(`/drop/${name}`, new Uint8Array(await response.arrayBuffer()));
  tesseraPage.launch({ program: "tessera", art: name, dropped: true });
  return true;
}

var Module = {
  onRuntimeInitialized() {
    sound.create();
    Module._web_set_sound_rate(sound.rate());
    const query = new URLSearchParams(location.search);
    const art = query.get("art") || "";
    const play = query.get("play");
    const played = play ? launchPlay(play).catch(() => false) : Promise.resolve(false);
    played.then((launched) => launched || tesseraPage.launch({ program: "tessera", art }));
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};
