-- The renderer. The C++ side made a recording renderer current with a 1024 x 768 screen;
-- calls(name) counts its device calls of that name.

local r = renderer_c:getCurrent()

runCases {
  {"getCurrent gives the program's renderer; makeCurrent on it changes nothing", function()
    r:makeCurrent()
    return tolua.type(r) == "renderer_c" and rawequal(renderer_c:getCurrent(), r)
  end},
  {"makeCurrent on another renderer makes that one current", function()
    other:makeCurrent()
    local moved = rawequal(renderer_c:getCurrent(), other)
    r:makeCurrent()
    return moved and rawequal(renderer_c:getCurrent(), r)
  end},
  {"getResolution of a 1024 x 768 viewport at 96 DPI is 96, 96", function()
    local x, y = r:getResolution()
    local w, h, aspect = r:getScreenSize()
    return r:getDPI() == 96 and x == 96 and y == 96 and w == 1024 and h == 768 and aspect == 1
  end},
  {"setDPI: 0 gives 1, 96.9 gives 96", function()
    r:setDPI(0)
    local low = r:getDPI()
    r:setDPI(96.9)
    return low == 1 and r:getDPI() == 96
  end},
  {"setBrightness with 2 gives 1; apply false leaves the ramp until correctColor", function()
    local before = calls("correctColor")
    r:setBrightness(2)
    local applied = calls("correctColor") == before + 1
    r:setBrightness(0.5, false)
    local deferred = calls("correctColor") == before + 1
    r:correctColor()
    r:setBrightness(-0.5)
    r:setBrightness(0)
    return applied and deferred and r:getBrightness() == 0 and calls("correctColor") == before + 4
  end},
  {"contrast and gamma limits", function()
    r:setContrast(5, false)
    r:setGamma(-1, false)
    local contrast, gamma = r:getContrast(), r:getGamma()
    r:setContrast(0, false)
    r:setGamma(1, false)
    return near(contrast, 0.9999999) and gamma == 2 ^ -23
  end},
  {"contrast and gamma apply by default too", function()
    local before = calls("correctColor")
    r:setContrast(0.25)
    r:setGamma(2)
    local applied = calls("correctColor") == before + 2
    r:setContrast(0)
    r:setGamma(1)
    return applied and r:getContrast() == 0 and r:getGamma() == 1
  end},
  {"swapBuffers waits unless told not to", function()
    r:swapBuffers()
    local waited = calls("swap waits") == 1 and calls("swap does not wait") == 0
    r:swapBuffers(false)
    return waited and calls("swap does not wait") == 1
  end},
  {"setViewport without arguments is the whole window", function()
    r:setWindowSize(800, 600)
    r:setViewport(0.5, 0.5, 0.5, 0.5, 2)
    local x, y, w, h, a = r:getViewport()
    r:setViewport()
    local x2, y2, w2, h2, a2 = r:getViewport()
    local ww, wh = r:getWindowSize()
    r:setWindowSize(1024, 768)
    return x == 0.5 and w == 0.5 and a == 2 and x2 == 0 and y2 == 0 and w2 == 1 and h2 == 1 and a2 == 1
       and ww == 800 and wh == 600
  end},
  {"each flush empties its own cache", function()
    fillCaches()
    local g0, t0 = cacheSizes()
    r:flushGeometryCache()
    local g1, t1 = cacheSizes()
    r:flushTextureCache()
    local g2, t2 = cacheSizes()
    return g0 == 1 and t0 == 1 and g1 == 0 and t1 == 1 and g2 == 0 and t2 == 0
  end},
  {"getScreenSize gives the screen's aspect", function()
    setScreenAspect(1.25)
    local w, h, aspect = r:getScreenSize()
    setScreenAspect(1)
    return w == 1024 and h == 768 and aspect == 1.25
  end},
  {"frame operations reach the device", function()
    local swaps = calls("swapBuffers")
    r:beginRendering()
    r:clearBuffers(color_c(0, 0, 0), 1, true, true, false)
    r:fillBuffers(color_c(1, 1, 1), 0.5, true, false, false)
    r:endRendering()
    local swapped = r:swapBuffers()
    r:flushShaderCache()
    return swapped == true and calls("beginRendering") == 1 and calls("clearBuffers") == 1
       and calls("fillBuffers") == 1 and calls("endRendering") == 1 and calls("swapBuffers") == swaps + 1
  end},
  {"clearBuffers and fillBuffers pass every argument in its place", function()
    r:clearBuffers(color_c(0.25, 0.5, 0.75), 0.5, true, false, true)
    r:clearBuffers(color_c(0, 0, 0), 1, false, true, false)
    r:fillBuffers(color_c(0.75, 0.5, 0.25), 0.25, false, true, false)
    r:fillBuffers(color_c(1, 1, 1), 0.5, true, false, true)
    return calls("clear 0.25 0.5 0.75 alpha 0.5 flags 1 0 1") == 1
       and calls("clear 0 0 0 alpha 1 flags 0 1 0") == 1
       and calls("fill 0.75 0.5 0.25 alpha 0.25 flags 0 1 0") == 1
       and calls("fill 1 1 1 alpha 0.5 flags 1 0 1") == 1
  end},
}
