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

  // How many warm-up frames were drawn by each animation frame since the
  // one before, for tests and the benchmark.
  velmora_page_batch_drawn: function (frames) {
    (window.velmoraBatches = window.velmoraBatches || []).push(frames);
  },

  velmora_page_test_checksums: function (sums, count) {
    window.velmoraChecksums = Array.from(HEAPU32.subarray(sums >> 2, (sums >> 2) + count));
  },

  // The address's query, in place ("" leaves the path alone), so that a
  // copied address opens the moment paused on.
  velmora_page_replace_query: function (queryPointer) {
    history.replaceState(history.state, '', UTF8ToString(queryPointer) || location.pathname);
  },

  // For tests: where the player is.
  velmora_page_player: function (shownMs, statePointer, lastWarmup, warmupDrawn, fullscreen) {
    window.velmoraPlayer = {shownMs: shownMs, state: UTF8ToString(statePointer), lastWarmup: lastWarmup,
                            warmupDrawn: warmupDrawn, fullscreen: !!fullscreen};
  },

  $velmoraPointer: {clickTarget: 0, idleTimer: 0},

  // What the click being handled landed on (page_input.h's ClickTarget),
  // noted by a listener in the click's capture phase.
  velmora_page_click_target__deps: ['$velmoraPointer'],
  velmora_page_click_target: function () { return velmoraPointer.clickTarget; },

  // The timeline: its view (page_timeline.h's PlayerView: hidden, playing,
  // paused, warming up) as #page's data-player, which the style sheet shows
  // it for; its text; the played and warmed-up parts of the bar.
  velmora_page_timeline: function (view, textPointer, played, warmup) {
    document.getElementById('page').dataset.player = ['', 'playing', 'paused', 'warming-up'][view];
    document.getElementById('time').textContent = UTF8ToString(textPointer);
    document.getElementById('played').style.width = (played * 100) + '%';
    const warming = document.getElementById('warmup');
    warming.hidden = warmup < 0;
    warming.style.width = (Math.max(warmup, 0) * 100) + '%';
  },

  // Pointer events (mouse, pen and touch alike) on the bar, to the program
  // as 0 press, 1 move, 2 release, 3 cancel, with the pointer's place as a
  // fraction of the bar; the bar holds the pointer while it drags. Clicks
  // are noted by where they land; moving the pointer over the page shows
  // the timeline for 2 s.
  velmora_page_listen_to_bar__deps: ['$velmoraPointer'],
  velmora_page_listen_to_bar: function () {
    const page = document.getElementById('page');
    const bar = document.getElementById('bar');
    const send = (what, event) => {
      const box = bar.getBoundingClientRect();
      Module._velmora_page_bar_pointer(what, box.width > 0 ? (event.clientX - box.left) / box.width : 0);
    };
    let dragging = null;
    bar.addEventListener('pointerdown', (event) => {
      if (event.button !== 0)
        return;
      dragging = event.pointerId;
      bar.setPointerCapture(event.pointerId);
      event.preventDefault();
      send(0, event);
    });
    bar.addEventListener('pointermove', (event) => { if (event.pointerId === dragging) send(1, event); });
    bar.addEventListener('pointerup', (event) => {
      if (event.pointerId !== dragging)
        return;
      dragging = null;
      send(2, event);
    });
    bar.addEventListener('pointercancel', (event) => {
      if (event.pointerId !== dragging)
        return;
      dragging = null;
      send(3, event);
    });
    // On the window in the capture phase: before the program's own
    // listener, which is on the document in that phase.
    window.addEventListener('click', (event) => {
      velmoraPointer.clickTarget = event.target.closest('#fullscreen') ? 2 : event.target.closest('#timeline') ? 1 : 0;
    }, true);
    // The button takes no focus, so that Space after it pauses rather
    // than pressing it again; it says what it will do.
    const button = document.getElementById('fullscreen');
    button.addEventListener('mousedown', (event) => event.preventDefault());
    document.addEventListener('fullscreenchange', () => {
      button.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    });
    page.addEventListener('pointermove', () => {
      page.classList.add('pointer-moved');
      clearTimeout(velmoraPointer.idleTimer);
      velmoraPointer.idleTimer = setTimeout(() => page.classList.remove('pointer-moved'), 2000);
    });
  },

  // One message per task posted (page_tasks.h): a message runs as soon as
  // the browser is free, where a timer would wait 4 ms or more.
  $velmoraTasks: {channel: null},
  velmora_page_post_task__deps: ['$velmoraTasks'],
  velmora_page_post_task: function () {
    if (!velmoraTasks.channel) {
      velmoraTasks.channel = new MessageChannel();
      velmoraTasks.channel.port1.onmessage = () => Module._velmora_page_run_task();
    }
    velmoraTasks.channel.port2.postMessage(0);
  },

  velmora_page_done: function () {
    window.velmoraDoneAt = performance.now();
    document.title = 'velmora2020: done';
  },
});
