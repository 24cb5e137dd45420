// The browser's side of the web build: the soundtrack on Web Audio (fetched
// and decoded by the browser, its position the show's clock) and the few
// things the page shows. Linked into the program with --js-library.
mergeInto(LibraryManager.library, {
  $velmoraAudio: {
    context: null,
    buffer: null,
    source: null,
    // 0 loading, 1 ready, 2 failed.
    state: 0,
    failure: '',
    // Context time at which the source started, and the track position it
    // started from; the position never goes back from `last`.
    startedAt: 0,
    offset: 0,
    last: 0,
    playing: false,
  },

  velmora_audio_load__deps: ['$velmoraAudio'],
  velmora_audio_load: function (urlPointer) {
    const url = UTF8ToString(urlPointer);
    const audio = velmoraAudio;
    window.velmoraAudio = audio;
    const fail = (why) => {
      audio.failure = why;
      audio.state = 2;
    };
    try {
      audio.context = new AudioContext({latencyHint: 'interactive'});
    } catch (error) {
      fail('this browser offers no Web Audio (' + error.message + ')');
      return;
    }
    fetch(url).then((response) => {
      if (!response.ok) {
        fail('the server answered ' + response.status + (response.statusText ? ' ' + response.statusText : ''));
        return null;
      }
      return response.arrayBuffer();
    }, (error) => fail('it cannot be fetched (' + error.message + ')')).then((bytes) => {
      if (!bytes)
        return;
      return audio.context.decodeAudioData(bytes).then((buffer) => {
        audio.buffer = buffer;
        audio.state = 1;
      }, (error) => fail('the browser cannot decode it as audio (' + (error ? error.message || error.name : 'no reason given') + ')'));
    // The headers came, the body did not: the connection broke off.
    }, (error) => fail('its download broke off (' + error.message + ')'));
  },

  velmora_audio_state__deps: ['$velmoraAudio'],
  velmora_audio_state: function () { return velmoraAudio.state; },

  velmora_audio_failure__deps: ['$velmoraAudio'],
  velmora_audio_failure: function (buffer, size) { stringToUTF8(velmoraAudio.failure, buffer, size); },

  velmora_audio_duration__deps: ['$velmoraAudio'],
  velmora_audio_duration: function () { return velmoraAudio.buffer ? velmoraAudio.buffer.duration : 0; },

  // The decoded track's length: samples at the browser's own rate.
  velmora_audio_samples__deps: ['$velmoraAudio'],
  velmora_audio_samples: function () { return velmoraAudio.buffer ? velmoraAudio.buffer.length : 0; },

  velmora_audio_rate__deps: ['$velmoraAudio'],
  velmora_audio_rate: function () { return velmoraAudio.buffer ? velmoraAudio.buffer.sampleRate : 0; },

  // Browsers let a context run only after a gesture: called from the click.
  velmora_audio_resume__deps: ['$velmoraAudio'],
  velmora_audio_resume: function () { if (velmoraAudio.context) velmoraAudio.context.resume(); },

  velmora_audio_start__deps: ['$velmoraAudio'],
  velmora_audio_start: function (offset) {
    const audio = velmoraAudio;
    audio.source = audio.context.createBufferSource();
    audio.source.buffer = audio.buffer;
    audio.source.connect(audio.context.destination);
    audio.startedAt = audio.context.currentTime;
    audio.offset = offset;
    audio.last = offset;
    audio.playing = true;
    audio.source.start(0, offset);
  },

  velmora_audio_stop__deps: ['$velmoraAudio'],
  velmora_audio_stop: function () {
    const audio = velmoraAudio;
    if (audio.source)
      audio.source.stop();
    audio.source = null;
    audio.playing = false;
  },

  // Where the music that is heard now is: the context's time less its
  // output latency, from the moment the source started.
  velmora_audio_position__deps: ['$velmoraAudio'],
  velmora_audio_position: function () {
    const audio = velmoraAudio;
    if (!audio.playing)
      return audio.last;
    const heard = audio.context.currentTime - (audio.context.outputLatency || 0) - audio.startedAt;
    audio.last = Math.min(audio.buffer.duration, Math.max(audio.last, audio.offset + heard));
    return audio.last;
  },

  // The query as far as it fits; returns its whole length in bytes.
  velmora_page_query: function (buffer, size) {
    stringToUTF8(location.search, buffer, size);
    return lengthBytesUTF8(location.search);
  },

  // The size of the picture the canvas's WebGL context really draws.
  velmora_page_drawing_buffer_size: function (width, height) {
    const gl = document.getElementById('canvas').getContext('webgl2');
    HEAP32[width >> 2] = gl ? gl.drawingBufferWidth : 0;
    HEAP32[height >> 2] = gl ? gl.drawingBufferHeight : 0;
  },

  // One line on the page over the canvas, and on the console.
  velmora_page_say: function (textPointer, isError) {
    const text = UTF8ToString(textPointer);
    const message = document.getElementById('message');
    message.textContent = text;
    message.className = isError ? 'error' : '';
    message.hidden = false;
    (isError ? console.error : console.log)(text);
  },

  // A line on the page only, for what changes often (progress).
  velmora_page_show_text: function (textPointer) {
    const message = document.getElementById('message');
    message.textContent = UTF8ToString(textPointer);
    message.className = '';
    message.hidden = false;
  },

  velmora_page_quiet: function () { document.getElementById('message').hidden = true; },

  velmora_page_show_canvas: function (visible) {
    document.getElementById('canvas').style.visibility = visible ? 'visible' : 'hidden';
  },

  // The picture drawn (RGBA rows from the bottom), kept for previews and
  // tests as base64, and the page marked done.
  velmora_page_keep_picture: function (pixels, width, height) {
    const bytes = HEAPU8.subarray(pixels, pixels + width * height * 4);
    let text = '';
    for (let at = 0; at < bytes.length; at += 8192)
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
    window.velmoraPicture = {width: width, height: height, rgba: btoa(text)};
  },

  // When each frame was drawn (ms on the page's clock), for the benchmark.
  velmora_page_frame_drawn: function () {
    (window.velmoraFrameTimes = window.velmoraFrameTimes || []).push(performance.now());
  },

  // How many warm-up frames each animation frame drew, for tests and the
  // benchmark.
  velmora_page_batch_drawn: function (frames) {
    (window.velmoraBatches = window.velmoraBatches || []).push(frames);
  },

  velmora_page_test_checksums: function (sums, count) {
    window.velmoraChecksums = Array.from(HEAPU32.subarray(sums >> 2, (sums >> 2) + count));
  },

  velmora_page_done: function () {
    window.velmoraDoneAt = performance.now();
    document.title = 'velmora2020: done';
  },
});
