// The stand-in Qobuz app's player: a playlist of three tracks played through one audio
// element outside the document, published to the media session, with the session's
// play/pause/next/previous handlers and a full-screen player button.
(function () {
  'use strict';
  var tracks = [
    { title: 'Song One', artist: 'Band', album: 'Album', cover: '/covers/1.png' },
    { title: 'Song Two', artist: 'Band', album: 'Album', cover: '/covers/2.png' },
    { title: 'Song Three', artist: 'Band', album: 'Album', cover: '/covers/3.png' },
  ];
  var session = navigator.mediaSession;
  var audio = new Audio();
  var index = 0;

  var root = document.getElementById('root') || document.body;
  var nowPlaying = document.createElement('p');
  nowPlaying.id = 'now-playing';
  var fullScreen = document.createElement('button');
  fullScreen.setAttribute('aria-label', 'Open full-screen player');
  fullScreen.textContent = 'Full screen';
  fullScreen.addEventListener('click', function () {
    document.body.classList.add('immersive');
    console.log('Opened the full-screen player');
  });
  root.appendChild(nowPlaying);
  root.appendChild(fullScreen);

  function describe() {
    var t = tracks[index];
    return '\u201c' + t.title + '\u201d by ' + t.artist;
  }

  function play() {
    audio.play();
    session.playbackState = 'playing';
    console.log('Playing ' + describe());
  }

  function pause() {
    audio.pause();
    session.playbackState = 'paused';
    console.log('Paused ' + describe());
  }

  function load(i, autoplay) {
    index = (i + tracks.length) % tracks.length;
    var t = tracks[index];
    audio.src = '/tracks/' + (index + 1) + '.flac';
    session.metadata = new MediaMetadata({
      title: t.title,
      artist: t.artist,
      album: t.album,
      artwork: [{ src: t.cover, sizes: '64x64', type: 'image/png' }],
    });
    nowPlaying.textContent = t.title + ' \u2013 ' + t.artist;
    if (autoplay) play();
    else session.playbackState = 'paused';
  }

  session.setActionHandler('play', play);
  session.setActionHandler('pause', pause);
  session.setActionHandler('nexttrack', function () { load(index + 1, true); });
  session.setActionHandler('previoustrack', function () { load(index - 1, true); });
  audio.addEventListener('ended', function () { load(index + 1, true); });

  load(0, true);
})();
