// Tarvel's loader. The tag that Tarvel adds to Qobuz's app.html requires this file inside
// every Qobuz window. It restyles the window from config.json, reports the current track to
// Tarvel over a Unix socket in ./sockets, and carries out Tarvel's commands.
//
// It runs inside someone else's page: every entry point is guarded so that nothing it does
// can throw into the page, and loading it again (or unloading the page) takes the previous
// instance down cleanly.
'use strict';

const fs = require('fs');
const net = require('net');
const path = require('path');
const { pathToFileURL } = require('url');

const INSTANCE = Symbol.for('tarvel.loader');
const SUPPORT_DIR = __dirname;
const CONFIG_PATH = path.join(SUPPORT_DIR, 'config.json');
const SOCKETS_DIR = path.join(SUPPORT_DIR, 'sockets');
// sun_path is 108 bytes on Linux and 104 on macOS, including the terminating NUL.
const MAX_SOCKET_PATH = process.platform === 'linux' ? 107 : 103;
// Tarvel sends short command lines; a peer that never ends its line is dropped.
const MAX_LINE = 1 << 20;
const MAX_BUFFERED_LOGS = 200;
const MAX_TRACKED_MEDIA = 32;
const ACCENT_PROPERTY = '--tarvel-accent';
const THEME_CLASS = 'tarvel-theme';
const CSS_ID = 'tarvel-css';
const FONTS_ID = 'tarvel-fonts';
const ACCENT_PATTERN = /^#[0-9A-Fa-f]{6}$/;
const MEDIA_EVENTS = ['play', 'playing', 'pause', 'ended', 'emptied', 'loadedmetadata', 'durationchange'];
// The controls that open the player's full-screen view, most specific first.
const IMMERSIVE_SELECTORS = [
  '[data-tarvel-immersive]',
  '[data-testid="player-fullscreen"]',
  '[aria-label="Open full-screen player"]',
  '[aria-label="Full screen"]',
  '[aria-label="Fullscreen"]',
  '.player__fullscreen',
];

/** The name of the outermost `NAME.app` folder in a path, or null. */
function bundleNameFrom(location) {
  if (typeof location !== 'string' || location === '') return null;
  for (const part of location.split(/[\\/]+/)) {
    if (part.length > 4 && part.endsWith('.app')) return part.slice(0, -4);
  }
  return null;
}

function isValidAccent(value) {
  return typeof value === 'string' && ACCENT_PATTERN.test(value);
}

function cssString(text) {
  return '"' + String(text).replace(/["\\\n\r\f]/g, (c) => '\\' + c.charCodeAt(0).toString(16) + ' ') + '"';
}

/**
 * Whether the files that config.json names, the style sheet and the fonts from Tarvel's
 * resources, are all gone: Tarvel has been removed. A configuration naming none tells nothing.
 */
function tarvelIsGone(config) {
  if (!config || typeof config !== 'object') return false;
  const named = [config.css, config.fonts].filter((file) => typeof file === 'string' && file !== '');
  if (named.length === 0) return false;
  return named.every((file) => {
    try {
      fs.statSync(file);
      return false;
    } catch (error) {
      return error.code === 'ENOENT' || error.code === 'ENOTDIR';
    }
  });
}

function fontFormat(file) {
  const ext = path.extname(file).toLowerCase();
  return { '.ttf': 'truetype', '.otf': 'opentype', '.woff': 'woff', '.woff2': 'woff2' }[ext] || null;
}

class Loader {
  constructor(win) {
    this.win = win;
    this.disposed = false;
    this.undo = [];
    this.handlers = new Map();
    this.media = new Set();
    this.lastMedia = null;
    this.clients = new Set();
    this.pendingLogs = [];
    this.server = null;
    this.socketPath = null;
    this.socketIno = null;
    this.lastLine = null;
    this.wasPlaying = false;
    this.openImmersiveOnPlay = false;
    this.config = null;
    this.accent = null;
    this.fontFaces = [];
    this.updateQueued = false;
    this.onMediaEvent = (event) => this.guard(() => {
      this.track(event.target);
      this.scheduleUpdate();
    });
    this.onUnload = () => this.dispose();
    this.onExit = () => this.removeSocketFile();
  }

  // --- guards and logging ---------------------------------------------------------------

  guard(fn) {
    try {
      return fn();
    } catch (error) {
      this.log('Loader error: ' + (error && error.message ? error.message : String(error)));
      return undefined;
    }
  }

  log(message) {
    try {
      console.log('[Tarvel loader] ' + message);
    } catch (_) { /* a console that throws is no reason to stop */ }
    const line = JSON.stringify({ type: 'log', message: String(message) }) + '\n';
    if (this.clients.size === 0) {
      this.pendingLogs.push(line);
      if (this.pendingLogs.length > MAX_BUFFERED_LOGS) this.pendingLogs.shift();
    } else {
      for (const client of this.clients) this.write(client, line);
    }
  }

  write(client, line) {
    try {
      if (!client.destroyed) client.write(line);
    } catch (_) {
      client.destroy();
    }
  }

  // --- start and stop -------------------------------------------------------------------

  /** Starts; false, having done nothing, when Tarvel's own files have gone. */
  start() {
    const notes = [];
    const config = this.readConfig((message) => notes.push(message));
    // The package removed without Uninstall leaves this copy and the tag behind: without
    // Tarvel there is nobody to talk to, so the page stays untouched and the log quiet.
    if (tarvelIsGone(config)) return false;
    for (const note of notes) this.log(note);
    this.appName = this.findAppName();
    this.hookMediaSession();
    this.hookMedia();
    this.applyConfig(config);
    this.win.addEventListener('pagehide', this.onUnload);
    this.win.addEventListener('unload', this.onUnload);
    process.on('exit', this.onExit);
    this.log('Loader started in ' + this.appName);
    this.openServer();
    return true;
  }

  dispose() {
    if (this.disposed) return;
    this.disposed = true;
    try {
      this.win.removeEventListener('pagehide', this.onUnload);
      this.win.removeEventListener('unload', this.onUnload);
    } catch (_) { /* the window may be gone */ }
    process.removeListener('exit', this.onExit);
    for (const client of this.clients) client.destroy();
    this.clients.clear();
    if (this.server) {
      // Closing a listening Unix socket server also removes its file.
      try { this.server.close(); } catch (_) { /* already closed */ }
    }
    this.removeSocketFile();
    for (let i = this.undo.length - 1; i >= 0; i--) {
      try { this.undo[i](); } catch (_) { /* best effort */ }
    }
    this.undo = [];
    try { this.clearStyles(); } catch (_) { /* the document may be gone */ }
    for (const element of Array.from(this.media)) {
      try { this.untrack(element); } catch (_) { /* best effort */ }
    }
    this.lastMedia = null;
    this.handlers.clear();
    if (globalThis[INSTANCE] === this) delete globalThis[INSTANCE];
  }

  findAppName() {
    let fromLocation = null;
    try {
      const loc = this.win.location;
      if (loc && loc.protocol === 'file:') fromLocation = bundleNameFrom(decodeURIComponent(loc.pathname));
    } catch (_) { /* no usable location */ }
    return bundleNameFrom(process.execPath) || fromLocation ||
      bundleNameFrom(process.env.TARVEL_APP_BUNDLE) || 'Qobuz';
  }

  // --- configuration --------------------------------------------------------------------

  /** The configuration; null when there is none, undefined when it could not be read. */
  readConfig(report = (message) => this.log(message)) {
    let text;
    try {
      text = fs.readFileSync(CONFIG_PATH, 'utf8');
    } catch (error) {
      if (error.code === 'ENOENT') {
        report('No config.json; leaving the look alone');
        return null;
      }
      report('Reading config.json failed: ' + error.message);
      return undefined;
    }
    try {
      const config = JSON.parse(text);
      if (config === null || typeof config !== 'object' || Array.isArray(config)) {
        throw new Error('not a JSON object');
      }
      return config;
    } catch (error) {
      report('Reading config.json failed: ' + error.message);
      return undefined;
    }
  }

  applyConfig(config) {
    // A file that cannot be read or parsed leaves the window as it is.
    if (config === undefined) return;
    this.config = config;
    this.accent = null;
    if (config && config.accent !== undefined) {
      if (isValidAccent(config.accent)) this.accent = config.accent;
      else this.log('Ignored accent ' + JSON.stringify(config.accent) + ': not a #RRGGBB colour');
    }
    this.clearStyles();
    if (!config || config.theme === false) return;
    const doc = this.win.document;
    doc.documentElement.classList.add(THEME_CLASS);
    if (typeof config.css === 'string' && config.css !== '') this.applyCss(config.css);
    if (typeof config.fonts === 'string' && config.fonts !== '') this.applyFonts(config.fonts);
    this.applyAccent();
  }

  themeOn() {
    return !!this.config && this.config.theme !== false;
  }

  clearStyles() {
    const doc = this.win.document;
    for (const id of [CSS_ID, FONTS_ID]) {
      const element = doc.getElementById(id);
      if (element) element.remove();
    }
    if (this.fontFaces.length) {
      for (const face of this.fontFaces) {
        try { doc.fonts.delete(face); } catch (_) { /* already gone */ }
      }
      this.fontFaces = [];
    }
    doc.documentElement.classList.remove(THEME_CLASS);
    doc.documentElement.style.removeProperty(ACCENT_PROPERTY);
  }

  addStyle(id, text) {
    const doc = this.win.document;
    const style = doc.createElement('style');
    style.id = id;
    style.textContent = text;
    (doc.head || doc.documentElement).appendChild(style);
  }

  applyCss(file) {
    try {
      this.addStyle(CSS_ID, fs.readFileSync(file, 'utf8'));
    } catch (error) {
      this.log('Reading the style sheet failed: ' + error.message);
    }
  }

  applyFonts(folder) {
    let list;
    try {
      list = JSON.parse(fs.readFileSync(path.join(folder, 'fonts.json'), 'utf8'));
    } catch (error) {
      this.log('Reading fonts.json failed: ' + error.message);
      return;
    }
    const entries = Array.isArray(list) ? list : (list && Array.isArray(list.fonts) ? list.fonts : null);
    if (!entries) {
      this.log('Reading fonts.json failed: no list of fonts');
      return;
    }
    const root = path.resolve(folder);
    const rules = [];
    const useFontFace = typeof this.win.FontFace === 'function' && this.win.document.fonts;
    for (const entry of entries) {
      if (!entry || typeof entry.family !== 'string' || entry.family === '' || typeof entry.file !== 'string') {
        this.log('Skipped a font entry without "family" and "file"');
        continue;
      }
      const file = path.resolve(root, entry.file);
      if (path.isAbsolute(entry.file) || !file.startsWith(root + path.sep)) {
        this.log('Skipped font ' + JSON.stringify(entry.file) + ': outside the Fonts folder');
        continue;
      }
      const format = fontFormat(file);
      if (!format) {
        this.log('Skipped font ' + JSON.stringify(entry.file) + ': not a TTF, OTF, WOFF or WOFF2 file');
        continue;
      }
      const weight = /^(normal|bold|[1-9]00( [1-9]00)?)$/.test(String(entry.weight)) ? String(entry.weight) : null;
      const style = /^(normal|italic|oblique)$/.test(String(entry.style)) ? String(entry.style) : null;
      if (useFontFace) {
        try {
          const data = fs.readFileSync(file);
          const buffer = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
          const descriptors = {};
          if (weight) descriptors.weight = weight;
          if (style) descriptors.style = style;
          const face = new this.win.FontFace(entry.family, buffer, descriptors);
          this.win.document.fonts.add(face);
          this.fontFaces.push(face);
          if (typeof face.load === 'function') {
            Promise.resolve(face.load()).catch((error) => this.log('Loading font ' + entry.family + ' failed: ' + error));
          }
        } catch (error) {
          this.log('Loading font ' + entry.family + ' failed: ' + error.message);
        }
      } else {
        if (!fs.existsSync(file)) {
          this.log('Font file ' + JSON.stringify(entry.file) + ' not found');
          continue;
        }
        let rule = '@font-face { font-family: ' + cssString(entry.family) + '; src: url(' +
          cssString(pathToFileURL(file).href) + ') format(' + cssString(format) + ');';
        if (weight) rule += ' font-weight: ' + weight + ';';
        if (style) rule += ' font-style: ' + style + ';';
        rules.push(rule + ' font-display: swap; }');
      }
    }
    if (rules.length) this.addStyle(FONTS_ID, rules.join('\n'));
  }

  applyAccent() {
    const rootStyle = this.win.document.documentElement.style;
    if (this.themeOn() && this.accent) rootStyle.setProperty(ACCENT_PROPERTY, this.accent);
    else rootStyle.removeProperty(ACCENT_PROPERTY);
  }

  // --- watching playback ----------------------------------------------------------------

  session() {
    const nav = this.win.navigator;
    return nav && nav.mediaSession ? nav.mediaSession : null;
  }

  /** Wraps the setter of `prop`, wherever it sits on `target`'s prototype chain. */
  wrapSetter(target, prop) {
    let owner = target;
    let descriptor;
    while (owner && !(descriptor = Object.getOwnPropertyDescriptor(owner, prop))) owner = Object.getPrototypeOf(owner);
    if (!descriptor || typeof descriptor.set !== 'function' || !descriptor.configurable) return;
    const loader = this;
    Object.defineProperty(owner, prop, {
      configurable: true,
      enumerable: descriptor.enumerable,
      get: descriptor.get,
      set(value) {
        descriptor.set.call(this, value);
        loader.scheduleUpdate();
      },
    });
    this.undo.push(() => Object.defineProperty(owner, prop, descriptor));
  }

  hookMediaSession() {
    const session = this.session();
    if (!session) {
      this.log('No media session in this window; reading media elements only');
    } else {
      this.wrapSetter(session, 'metadata');
      this.wrapSetter(session, 'playbackState');
      const original = session.setActionHandler;
      if (typeof original === 'function') {
        const loader = this;
        const hadOwn = Object.prototype.hasOwnProperty.call(session, 'setActionHandler');
        const wrapped = function setActionHandler(action, handler) {
          const result = original.apply(this, arguments);
          if (typeof handler === 'function') loader.handlers.set(action, handler);
          else loader.handlers.delete(action);
          return result;
        };
        Object.defineProperty(session, 'setActionHandler', { configurable: true, writable: true, value: wrapped });
        this.undo.push(() => {
          if (hadOwn) Object.defineProperty(session, 'setActionHandler', { configurable: true, writable: true, value: original });
          else delete session.setActionHandler;
        });
      }
    }
    const Metadata = this.win.MediaMetadata;
    if (typeof Metadata === 'function' && Metadata.prototype) {
      for (const field of ['title', 'artist', 'album', 'artwork']) this.wrapSetter(Metadata.prototype, field);
    }
  }

  hookMedia() {
    const MediaElement = this.win.HTMLMediaElement;
    if (typeof MediaElement === 'function' && typeof MediaElement.prototype.play === 'function') {
      const proto = MediaElement.prototype;
      const original = proto.play;
      const loader = this;
      const had = Object.getOwnPropertyDescriptor(proto, 'play');
      proto.play = function play() {
        loader.guard(() => loader.track(this));
        return original.apply(this, arguments);
      };
      this.undo.push(() => {
        if (had) Object.defineProperty(proto, 'play', had);
        else delete proto.play;
      });
    }
    const doc = this.win.document;
    for (const type of MEDIA_EVENTS) doc.addEventListener(type, this.onMediaEvent, true);
    this.undo.push(() => {
      for (const type of MEDIA_EVENTS) doc.removeEventListener(type, this.onMediaEvent, true);
    });
    for (const element of doc.querySelectorAll('audio, video')) this.track(element);
  }

  /** Follows a media element, in the document or not (`new Audio()`). */
  track(element) {
    const MediaElement = this.win.HTMLMediaElement;
    if (!element || (MediaElement && !(element instanceof MediaElement))) return;
    this.lastMedia = element;
    if (this.media.has(element)) return;
    this.media.add(element);
    for (const type of MEDIA_EVENTS) element.addEventListener(type, this.onMediaEvent);
    // A page that makes a new Audio for every track would otherwise keep them all alive.
    if (this.media.size > MAX_TRACKED_MEDIA) {
      for (const old of this.media) {
        if (old !== element && old.paused) {
          this.untrack(old);
          break;
        }
      }
    }
  }

  untrack(element) {
    this.media.delete(element);
    for (const type of MEDIA_EVENTS) element.removeEventListener(type, this.onMediaEvent);
  }

  mediaPlaying() {
    for (const element of this.media) {
      if (!element.paused && !element.ended) return element;
    }
    return null;
  }

  isPlaying() {
    if (this.mediaPlaying()) return true;
    const session = this.session();
    return this.media.size === 0 && !!session && session.playbackState === 'playing';
  }

  artworkURL(artwork) {
    if (!artwork || typeof artwork.length !== 'number' || artwork.length === 0) return '';
    let best = null;
    let bestArea = -1;
    for (const image of Array.from(artwork)) {
      if (!image || typeof image.src !== 'string' || image.src === '') continue;
      let area = 0;
      for (const size of String(image.sizes || '').split(/\s+/)) {
        const match = /^(\d+)[xX](\d+)$/.exec(size);
        if (match) area = Math.max(area, Number(match[1]) * Number(match[2]));
      }
      if (area >= bestArea) {
        best = image;
        bestArea = area;
      }
    }
    if (!best) return '';
    try {
      return new URL(best.src, this.win.document.baseURI).href;
    } catch (_) {
      return '';
    }
  }

  nowPlaying() {
    const session = this.session();
    const metadata = session ? session.metadata : null;
    const text = (value) => (typeof value === 'string' ? value : '');
    const record = { type: 'nowPlaying', title: '', artist: '', album: '', artwork: '', playing: this.isPlaying(), source: '' };
    if (metadata) {
      record.title = text(metadata.title);
      record.artist = text(metadata.artist);
      record.album = text(metadata.album);
      record.artwork = this.artworkURL(metadata.artwork);
      record.source = 'mediaSession';
    } else if (this.lastMedia) {
      record.source = 'media';
    }
    return record;
  }

  /** Coalesces the changes of one turn (metadata, then state) into one line. Never throws. */
  scheduleUpdate() {
    if (this.updateQueued || this.disposed) return;
    try {
      setImmediate(() => {
        this.updateQueued = false;
        if (!this.disposed) this.guard(() => this.update());
      });
      this.updateQueued = true;
    } catch (_) { /* no timers: the next change tries again */ }
  }

  update() {
    const record = this.nowPlaying();
    if (record.playing && !this.wasPlaying && this.openImmersiveOnPlay) this.openImmersive();
    this.wasPlaying = record.playing;
    const line = JSON.stringify(record) + '\n';
    if (line === this.lastLine) return;
    this.lastLine = line;
    for (const client of this.clients) this.write(client, line);
  }

  openImmersive() {
    const doc = this.win.document;
    for (const selector of IMMERSIVE_SELECTORS) {
      const control = doc.querySelector(selector);
      if (control && typeof control.click === 'function') {
        control.click();
        this.log('Opened the full-screen player');
        return;
      }
    }
    this.log('No full-screen player control found');
  }

  // --- commands -------------------------------------------------------------------------

  callHandler(action) {
    const handler = this.handlers.get(action);
    if (!handler) return false;
    try {
      const result = handler.call(this.session(), { action });
      if (result && typeof result.then === 'function') {
        result.then(undefined, (error) => this.log('The page’s ' + action + ' handler failed: ' + error));
      }
    } catch (error) {
      this.log('The page’s ' + action + ' handler failed: ' + (error && error.message ? error.message : error));
    }
    return true;
  }

  currentMedia() {
    return this.mediaPlaying() || this.lastMedia || this.win.document.querySelector('audio, video');
  }

  togglePlay() {
    const playing = this.isPlaying();
    if (this.callHandler(playing ? 'pause' : 'play')) return;
    const element = this.currentMedia();
    if (!element) {
      this.log('Nothing to play or pause');
      return;
    }
    if (playing) {
      for (const each of this.media) if (!each.paused) each.pause();
    } else {
      const result = element.play();
      if (result && typeof result.then === 'function') {
        result.then(undefined, (error) => this.log('Playing failed: ' + error));
      }
    }
  }

  skip(action) {
    if (this.callHandler(action)) return;
    const element = this.currentMedia();
    if (!element) {
      this.log('Nothing to skip');
      return;
    }
    // Without the page's own handler, "previous" restarts the track and "next" runs it to its
    // end, which lets the page's player move on as it does after any track.
    if (action === 'previoustrack') element.currentTime = 0;
    else if (Number.isFinite(element.duration)) element.currentTime = element.duration;
    else this.log('Can’t skip a track of unknown length');
  }

  setAccent(argument) {
    if (argument === undefined) {
      this.accent = null;
    } else if (isValidAccent(argument)) {
      this.accent = argument;
    } else {
      this.log('Ignored accent ' + JSON.stringify(argument) + ': not a #RRGGBB colour');
      return;
    }
    this.applyAccent();
  }

  handleCommand(message) {
    switch (message.command) {
      case 'togglePlay': this.togglePlay(); break;
      case 'next': this.skip('nexttrack'); break;
      case 'previous': this.skip('previoustrack'); break;
      case 'setOpenImmersiveOnPlay':
        if (typeof message.argument === 'boolean') this.openImmersiveOnPlay = message.argument;
        break;
      case 'setAccent': this.setAccent(message.argument); break;
      case 'reloadStyles': this.applyConfig(this.readConfig()); break;
      case 'reload':
        this.log('Reloading the window');
        this.win.location.reload();
        break;
      default: break;
    }
  }

  handleLine(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch (_) {
      return;
    }
    if (message === null || typeof message !== 'object' || typeof message.command !== 'string') return;
    this.guard(() => this.handleCommand(message));
  }

  // --- the socket -----------------------------------------------------------------------

  ensureSocketsDirectory() {
    try {
      fs.mkdirSync(SOCKETS_DIR, { recursive: true, mode: 0o700 });
      const info = fs.lstatSync(SOCKETS_DIR);
      if (!info.isDirectory()) throw new Error(SOCKETS_DIR + ' is not a directory');
      if (typeof process.getuid === 'function' && info.uid !== process.getuid()) {
        throw new Error(SOCKETS_DIR + ' belongs to another user');
      }
      if ((info.mode & 0o777) !== 0o700) fs.chmodSync(SOCKETS_DIR, 0o700);
      return true;
    } catch (error) {
      this.log('Preparing the sockets directory failed: ' + error.message);
      return false;
    }
  }

  openServer() {
    if (!this.ensureSocketsDirectory()) return;
    const socketPath = path.join(SOCKETS_DIR, this.appName + '.sock');
    const length = Buffer.byteLength(socketPath);
    if (length > MAX_SOCKET_PATH) {
      this.log('Socket path too long for a Unix socket (' + length + ' bytes, at most ' + MAX_SOCKET_PATH + '): ' + socketPath);
      return;
    }
    this.probe(socketPath, (state) => this.guard(() => {
      if (this.disposed) return;
      if (state === 'live') {
        this.log('Another window already answers on ' + socketPath + '; not opening a second socket');
        return;
      }
      if (state === 'foreign') {
        this.log(socketPath + ' is not a socket; leaving it alone');
        return;
      }
      if (state === 'stale') {
        try {
          fs.unlinkSync(socketPath);
          this.log('Removed a stale socket');
        } catch (error) {
          if (error.code !== 'ENOENT') {
            this.log('Removing the stale socket failed: ' + error.message);
            return;
          }
        }
      }
      this.listen(socketPath);
    }));
  }

  /** Tells what is at `socketPath`: nothing, a stale socket, a live one or something else. */
  probe(socketPath, done) {
    let info;
    try {
      info = fs.lstatSync(socketPath);
    } catch (error) {
      done(error.code === 'ENOENT' ? 'none' : 'foreign');
      return;
    }
    if (!info.isSocket()) {
      done('foreign');
      return;
    }
    let settled = false;
    let timer = null;
    const probe = net.connect(socketPath);
    const finish = (state) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      probe.destroy();
      done(state);
    };
    timer = setTimeout(() => finish('live'), 2000);
    probe.on('connect', () => finish('live'));
    probe.on('error', (error) => {
      if (error.code === 'ECONNREFUSED') finish('stale');
      else if (error.code === 'ENOENT') finish('none');
      else finish('live'); // busy or unreachable: someone may still own it, so keep the file
    });
  }

  listen(socketPath) {
    const server = net.createServer((client) => this.guard(() => this.accept(client)));
    this.server = server;
    server.on('error', (error) => this.guard(() => {
      this.log('Opening the socket ' + socketPath + ' failed: ' + error.message);
      if (this.server === server) this.server = null;
    }));
    // Bound owner-only from the start; the chmod below covers platforms where the mask is
    // not honoured for sockets.
    let mask = null;
    try { mask = process.umask(0o177); } catch (_) { /* not allowed here (a worker) */ }
    try {
      this.bind(server, socketPath);
    } finally {
      if (mask !== null) process.umask(mask);
    }
  }

  bind(server, socketPath) {
    server.listen(socketPath, () => this.guard(() => {
      if (this.disposed) {
        server.close(); // which also removes the socket file
        return;
      }
      this.socketPath = socketPath;
      try {
        fs.chmodSync(socketPath, 0o600);
        this.socketIno = fs.statSync(socketPath).ino;
      } catch (error) {
        this.log('Restricting the socket failed: ' + error.message);
      }
      this.log('Listening on ' + socketPath);
    }));
  }

  removeSocketFile() {
    if (!this.socketPath) return;
    try {
      // Only our own socket: a newer window may have put its own there already.
      if (fs.lstatSync(this.socketPath).ino === this.socketIno) fs.unlinkSync(this.socketPath);
    } catch (_) { /* already gone */ }
    this.socketPath = null;
  }

  accept(client) {
    if (this.disposed) {
      client.destroy();
      return;
    }
    // Bring the clients already connected up to date first, so that every one has seen lastLine.
    // A page that throws while it is read must not cost the new client its place.
    this.guard(() => this.update());
    this.clients.add(client);
    client.setEncoding('utf8');
    let buffer = '';
    client.on('data', (chunk) => this.guard(() => {
      buffer += chunk;
      let end;
      while ((end = buffer.indexOf('\n')) !== -1) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        this.handleLine(line);
        if (this.disposed) return;
      }
      if (buffer.length > MAX_LINE) {
        this.log('Dropped a client that sent an overlong line');
        client.destroy();
      }
    }));
    client.on('error', () => {});
    client.on('close', () => this.clients.delete(client));
    const logs = this.pendingLogs;
    this.pendingLogs = [];
    for (const line of logs) this.write(client, line);
    if (this.lastLine !== null) this.write(client, this.lastLine);
  }
}

function boot() {
  const previous = globalThis[INSTANCE];
  if (previous) {
    try { previous.dispose(); } catch (_) { /* replaced regardless */ }
  }
  const win = typeof window !== 'undefined' ? window : globalThis.window;
  if (!win || !win.document) {
    console.error('[Tarvel] loader failed: no window to run in');
    return null;
  }
  const loader = new Loader(win);
  globalThis[INSTANCE] = loader;
  try {
    if (!loader.start()) {
      delete globalThis[INSTANCE];
      return null;
    }
  } catch (error) {
    console.error('[Tarvel] loader failed', error);
    try { loader.dispose(); } catch (_) { /* nothing more to do */ }
    return null;
  }
  return loader;
}

let instance = null;
try {
  instance = boot();
} catch (error) {
  try { console.error('[Tarvel] loader failed', error); } catch (_) { /* nothing more to do */ }
}

// The running instance and the pure helpers, for tests; the loader tag ignores them.
module.exports = { instance, bundleNameFrom, isValidAccent };
