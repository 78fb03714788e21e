// What a Chromium window gives a page for playback, reduced to what a music player uses:
// navigator.mediaSession with MediaMetadata, and audio elements that play, pause, seek and end
// on a clock instead of decoding anything.
'use strict';

const ACTIONS = ['play', 'pause', 'stop', 'seekbackward', 'seekforward', 'seekto', 'previoustrack', 'nexttrack', 'skipad'];
const PLAYBACK_STATES = ['none', 'paused', 'playing'];

function makeMediaMetadata() {
  const fields = new WeakMap();
  class MediaMetadata {
    constructor(init = {}) {
      fields.set(this, { title: '', artist: '', album: '', artwork: [] });
      this.title = init.title === undefined ? '' : init.title;
      this.artist = init.artist === undefined ? '' : init.artist;
      this.album = init.album === undefined ? '' : init.album;
      this.artwork = init.artwork === undefined ? [] : init.artwork;
    }
  }
  for (const name of ['title', 'artist', 'album']) {
    Object.defineProperty(MediaMetadata.prototype, name, {
      configurable: true,
      enumerable: true,
      get() { return fields.get(this)[name]; },
      set(value) { fields.get(this)[name] = String(value); },
    });
  }
  Object.defineProperty(MediaMetadata.prototype, 'artwork', {
    configurable: true,
    enumerable: true,
    get() { return Object.freeze(fields.get(this).artwork.map((image) => Object.freeze({ ...image }))); },
    set(value) {
      if (value === null || typeof value !== 'object' || typeof value[Symbol.iterator] !== 'function') {
        throw new TypeError('artwork must be a sequence of images');
      }
      fields.get(this).artwork = Array.from(value, (image) => {
        if (!image || typeof image.src !== 'string') throw new TypeError('an artwork image needs a src');
        return { src: image.src, sizes: String(image.sizes || ''), type: String(image.type || '') };
      });
    },
  });
  return MediaMetadata;
}

function makeMediaSession(MediaMetadata) {
  const state = new WeakMap();
  class MediaSession {
    constructor() {
      state.set(this, { metadata: null, playbackState: 'none', handlers: new Map() });
    }
    setActionHandler(action, handler) {
      if (!ACTIONS.includes(action)) throw new TypeError('unknown media session action ' + action);
      if (handler === null) state.get(this).handlers.delete(action);
      else if (typeof handler === 'function') state.get(this).handlers.set(action, handler);
      else throw new TypeError('a media session handler must be a function or null');
    }
    setPositionState() {}
    /** What the system's media controls do: run the page's handler for `action`, if any. */
    runAction(action) {
      const handler = state.get(this).handlers.get(action);
      if (!handler) return false;
      handler({ action });
      return true;
    }
  }
  Object.defineProperty(MediaSession.prototype, 'metadata', {
    configurable: true,
    enumerable: true,
    get() { return state.get(this).metadata; },
    set(value) {
      if (value !== null && !(value instanceof MediaMetadata)) throw new TypeError('metadata must be a MediaMetadata or null');
      state.get(this).metadata = value;
    },
  });
  Object.defineProperty(MediaSession.prototype, 'playbackState', {
    configurable: true,
    enumerable: true,
    get() { return state.get(this).playbackState; },
    set(value) {
      if (PLAYBACK_STATES.includes(value)) state.get(this).playbackState = value;
    },
  });
  return MediaSession;
}

/**
 * Gives `window` navigator.mediaSession, MediaMetadata and MediaSession, and makes its audio
 * and video elements play on a clock: each source lasts `trackSeconds`. Returns a function
 * that stops every clock of the window.
 */
function installMedia(window, { trackSeconds = 30 } = {}) {
  const MediaMetadata = makeMediaMetadata();
  const MediaSession = makeMediaSession(MediaMetadata);
  window.MediaMetadata = MediaMetadata;
  window.MediaSession = MediaSession;
  Object.defineProperty(window.navigator, 'mediaSession', { configurable: true, enumerable: true, value: new MediaSession() });

  const proto = window.HTMLMediaElement.prototype;
  const states = new WeakMap();
  const running = new Set();
  const srcAttribute = Object.getOwnPropertyDescriptor(proto, 'src');

  const stateOf = (element) => {
    let s = states.get(element);
    if (!s) {
      s = { paused: true, ended: false, base: 0, startedAt: 0, timer: null };
      states.set(element, s);
    }
    return s;
  };
  const fire = (element, type) => element.dispatchEvent(new window.Event(type));
  const position = (s) => (s.paused ? s.base : Math.min(trackSeconds, s.base + (Date.now() - s.startedAt) / 1000));
  const stopClock = (s) => {
    if (s.timer) clearTimeout(s.timer);
    s.timer = null;
    running.delete(s);
  };
  const startClock = (element, s) => {
    stopClock(s);
    s.startedAt = Date.now();
    s.timer = setTimeout(() => {
      s.timer = null;
      running.delete(s);
      s.base = trackSeconds;
      s.paused = true;
      s.ended = true;
      fire(element, 'timeupdate');
      fire(element, 'pause');
      fire(element, 'ended');
    }, Math.max(0, (trackSeconds - s.base) * 1000));
    running.add(s);
  };

  Object.defineProperties(proto, {
    paused: { configurable: true, get() { return stateOf(this).paused; } },
    ended: { configurable: true, get() { return stateOf(this).ended; } },
    duration: { configurable: true, get() { return this.getAttribute('src') ? trackSeconds : NaN; } },
    currentTime: {
      configurable: true,
      get() { return position(stateOf(this)); },
      set(value) {
        const s = stateOf(this);
        const time = Math.max(0, Math.min(trackSeconds, Number(value) || 0));
        s.base = time;
        s.ended = false;
        if (!s.paused) startClock(this, s);
        fire(this, 'seeked');
      },
    },
    src: {
      configurable: true,
      get: srcAttribute.get,
      set(value) {
        const s = stateOf(this);
        stopClock(s);
        const wasPlaying = !s.paused;
        Object.assign(s, { paused: true, ended: false, base: 0 });
        srcAttribute.set.call(this, value);
        if (wasPlaying) fire(this, 'pause');
        fire(this, 'emptied');
        fire(this, 'loadedmetadata');
        fire(this, 'durationchange');
      },
    },
    play: {
      configurable: true,
      writable: true,
      value: function play() {
        const s = stateOf(this);
        if (!this.getAttribute('src')) return Promise.reject(new window.DOMException('no source', 'NotSupportedError'));
        if (s.ended) {
          s.base = 0;
          s.ended = false;
        }
        if (s.paused) {
          s.paused = false;
          startClock(this, s);
          fire(this, 'play');
          fire(this, 'playing');
        }
        return Promise.resolve();
      },
    },
    pause: {
      configurable: true,
      writable: true,
      value: function pause() {
        const s = stateOf(this);
        if (s.paused) return;
        s.base = position(s);
        stopClock(s);
        s.paused = true;
        fire(this, 'pause');
      },
    },
    load: { configurable: true, writable: true, value: function load() {} },
  });

  return () => {
    for (const s of running) {
      if (s.timer) clearTimeout(s.timer);
      s.timer = null;
    }
    running.clear();
  };
}

module.exports = { installMedia };
