// Asking WebGL whether a framebuffer is complete is a round trip to the browser's GPU process: the
// page waits until everything drawn so far is done. With a software GL that is whole frames of
// drawing (10 to 25 ms a time in headless Chromium, far more on a busy phone). SDL asks each time
// the game starts drawing into a texture (a layer kept in a texture), so those frames stalled.
//
// The answer cannot change while the framebuffer has a colour texture it was found complete with
// before, that texture was not redefined (texImage2D and the like) or deleted since, and nothing
// else is attached: in that case the answer is "complete" without asking. Anything else asks WebGL.
//
// rememberFramebufferChecks(gl) changes that one context; the page applies it to every WebGL
// context made on its canvas (watchCanvas).
"use strict";
(function (root) {
  function rememberFramebufferChecks(gl) {
    if (gl.vexboltChecksRemembered) return gl;
    gl.vexboltChecksRemembered = true;
    const real = {};
    for (const name of ["bindFramebuffer", "framebufferTexture2D", "framebufferRenderbuffer",
                        "checkFramebufferStatus", "deleteFramebuffer", "deleteTexture", "activeTexture",
                        "bindTexture", "texImage2D", "copyTexImage2D", "texStorage2D", "compressedTexImage2D",
                        "framebufferTextureLayer"]) {
      if (typeof gl[name] === "function") real[name] = gl[name];
    }
    const COMPLETE = gl.FRAMEBUFFER_COMPLETE;
    // The framebuffer bound to FRAMEBUFFER; undefined when it is not known (bound through the
    // draw or read target alone).
    let bound = null;
    // Per framebuffer: its colour texture at level 0 (null: something else or nothing), and
    // whether anything besides it is attached.
    const colour = new WeakMap();
    const others = new WeakMap();
    // Per framebuffer: the textures it was found complete with, each with the texture's version at
    // the time (SDL attaches the same texture again each time, which changes nothing, and shares
    // one framebuffer among the textures of one size).
    const complete = new WeakMap();
    // Per texture: how often it was redefined.
    const version = new WeakMap();
    // The textures bound to TEXTURE_2D, per texture unit.
    let unit = gl.TEXTURE0;
    const bound2D = new Map();

    const redefine = (texture) => { if (texture) version.set(texture, (version.get(texture) || 0) + 1); };

    gl.bindFramebuffer = function (target, framebuffer) {
      if (target === gl.FRAMEBUFFER) bound = framebuffer;
      else if (bound !== undefined) bound = undefined;
      return real.bindFramebuffer.call(this, target, framebuffer);
    };
    gl.framebufferTexture2D = function (target, attachment, textarget, texture, level) {
      if (bound) {
        if (attachment === gl.COLOR_ATTACHMENT0) {
          colour.set(bound, texture && level === 0 && textarget === gl.TEXTURE_2D ? texture : null);
        } else {
          others.set(bound, true);
        }
      }
      return real.framebufferTexture2D.call(this, target, attachment, textarget, texture, level);
    };
    const attachOther = (name) => function (...args) {
      if (bound) {
        others.set(bound, true);
        complete.delete(bound);
      }
      return real[name].apply(this, args);
    };
    gl.framebufferRenderbuffer = attachOther("framebufferRenderbuffer");
    if (real.framebufferTextureLayer) gl.framebufferTextureLayer = attachOther("framebufferTextureLayer");
    gl.checkFramebufferStatus = function (target) {
      const framebuffer = target === gl.FRAMEBUFFER ? bound : undefined;
      if (framebuffer && !others.get(framebuffer)) {
        const texture = colour.get(framebuffer);
        const seen = complete.get(framebuffer);
        if (texture && seen && seen.has(texture) && seen.get(texture) === (version.get(texture) || 0)) {
          return COMPLETE;
        }
      }
      const status = real.checkFramebufferStatus.call(this, target);
      if (framebuffer && status === COMPLETE && !others.get(framebuffer) && colour.get(framebuffer)) {
        if (!complete.has(framebuffer)) complete.set(framebuffer, new WeakMap());
        const texture = colour.get(framebuffer);
        complete.get(framebuffer).set(texture, version.get(texture) || 0);
      }
      return status;
    };
    gl.deleteFramebuffer = function (framebuffer) {
      if (framebuffer) {
        complete.delete(framebuffer);
        if (framebuffer === bound) bound = null;
      }
      return real.deleteFramebuffer.call(this, framebuffer);
    };
    gl.deleteTexture = function (texture) {
      redefine(texture);
      for (const [at, held] of bound2D) if (held === texture) bound2D.delete(at);
      return real.deleteTexture.call(this, texture);
    };
    gl.activeTexture = function (texture) {
      unit = texture;
      return real.activeTexture.call(this, texture);
    };
    gl.bindTexture = function (target, texture) {
      if (target === gl.TEXTURE_2D) bound2D.set(unit, texture);
      return real.bindTexture.call(this, target, texture);
    };
    // Redefining the bound texture (its size or format may change) makes its next check a real one.
    for (const name of ["texImage2D", "copyTexImage2D", "texStorage2D", "compressedTexImage2D"]) {
      if (!real[name]) continue;
      gl[name] = function (target, ...args) {
        if (target === gl.TEXTURE_2D) redefine(bound2D.get(unit));
        return real[name].call(this, target, ...args);
      };
    }
    return gl;
  }

  // Every WebGL context the canvas hands out gets rememberFramebufferChecks.
  function watchCanvas(canvas) {
    const getContext = canvas.getContext;
    canvas.getContext = function (type, ...args) {
      const context = getContext.call(this, type, ...args);
      if (context && /^(webgl|webgl2|experimental-webgl)$/.test(type)) rememberFramebufferChecks(context);
      return context;
    };
  }

  root.vexboltGl = { rememberFramebufferChecks, watchCanvas };
})(typeof window !== "undefined" ? window : globalThis);
