-- Null objects, groups and scenes; geometry objects, models and skinned objects; sprites, flares,
-- emitters and terrain. this is a plain null object in no group; terrain is a terrain with a tree
-- of four patches below its root, leaf a terrain whose root has no patches.

local white = color_c(1, 1, 1)

local function near(a, b) return math.abs(a - b) <= 1e-6 * math.max(1, math.abs(b)) end

runCases {
  {"a plain null object never keeps the visible bit; a geometry object does", function()
    local plain = null_object_c("n")
    plain:setVisibility(true)
    local g = geom_object_c("g")
    g:setVisibility(true)
    return plain:isVisible() == false and g:isVisible() == true
  end},
  {"the switches of the flag word", function()
    local g = geom_object_c("g")
    local before = {g:isDepthTestEnabled(), g:isAffectedByFog(), g:isShadowCastingEnabled(), g:isLightingEnabled()}
    g:enableDepthTest(not before[1])
    g:enableAffectionByFog(not before[2])
    g:enableShadowCasting(not before[3])
    g:enableLighting(not before[4])
    g:enableDistanceDissolve(true)
    return g:isDepthTestEnabled() == not before[1] and g:isAffectedByFog() == not before[2]
       and g:isShadowCastingEnabled() == not before[3] and g:isLightingEnabled() == not before[4]
       and g:isDistanceDissolveEnabled()
  end},
  {"isRenderable: visible with a dissolve below 1", function()
    local g = geom_object_c("g")
    g:setVisibility(true)
    g:setDissolve(0.5)
    local half = g:isRenderable()
    g:setDissolve(1)
    return half == true and g:isRenderable() == false and g:getDissolve() == 1
  end},
  {"dissolve distances: negatives give 0; without a camera the distance dissolve is 0", function()
    local n = null_object_c("n")
    n:setDissolveDistance(-5, 10)
    local nearDistance, farDistance = n:getDissolveDistance()
    n:enableDistanceDissolve(true)
    n:setDissolve(0.25)
    return nearDistance == 0 and farDistance == 10 and n:getDistanceDissolve(nil) == 0
       and n:getDistanceDissolve() == 0 and n:getCompleteDissolve(nil) == 0.25
  end},
  {"getBoundingBox gives a copy: writing it changes no object's bounds", function()
    local a, b = null_object_c("a"), null_object_c("b")
    local box = a:getBoundingBox()
    local before = b:getBoundingBox():getMaximum().x
    box:setMaximum(vec3_c(1e6, 1e6, 1e6))
    return b:getBoundingBox():getMaximum().x == before and a:getBoundingBox():getMaximum().x == before
  end},
  {"setDissolve on this, no limit", function()
    this:setDissolve(3)
    local three = this:getDissolve()
    this:setDissolve(0)
    return three == 3 and this:getOwner() == nil
  end},
}

runCases {
  {"addObject of a member of another group gives false; true after removeObject", function()
    local first, second = aggregate_c("first"), aggregate_c("second")
    local n = null_object_c("n")
    local added = first:addObject(n)
    local refused = second:addObject(n)
    local removed = first:removeObject(n)
    local again = second:addObject(n)
    return added and refused == false and first:countObjects() == 0 and removed and again
       and rawequal(n:getOwner(), second) and second:countObjects() == 1
  end},
  {"none, a stranger and a group holding this one are refused", function()
    local outer, inner = aggregate_c("outer"), aggregate_c("inner")
    outer:addObject(inner)
    return outer:addObject(nil) == false and outer:addObject() == false
       and outer:removeObject(null_object_c("x")) == false and inner:addObject(outer) == false
       and inner:addObject(inner) == false
  end},
  {"members by position: nil at the count and below 0", function()
    local g = aggregate_c("g")
    local c, l, n = camera_c("c"), light_c("l"), null_object_c("n")
    local added = g:addCamera(c) and g:addLight(l) and g:addObject(n)
    return added and g:countCameras() == 1 and g:countLights() == 1 and g:countObjects() == 1
       and rawequal(g:getCamera(0), c) and rawequal(g:getLight(0), l) and rawequal(g:getObject(0), n)
       and g:getObject(1) == nil and g:getObject(-1) == nil and g:getCamera(1) == nil and g:getLight(1e300) == nil
       and g:removeCamera(c) and g:removeLight(l) and g:countCameras() == 0 and g:countLights() == 0
       and g:addCamera(nil) == false and g:removeLight(nil) == false
  end},
  {"a value first got as entity_c answers aggregate_c functions once returned as one", function()
    local n = null_object_c:new("n")
    do aggregate_c:new("g"):addObject(n) end
    collectgarbage("collect")  -- the group's value goes; the group stays (made by new)
    local asEntity = entity_c.getOwner(n)
    local firstType = tolua.type(asEntity)
    local asGroup = n:getOwner()
    return firstType == "entity_c" and rawequal(asEntity, asGroup) and asEntity:countObjects() == 1
  end},
  {"a scene: ambient black at 1, the complete colour is a product", function()
    local s = scene_c("s")
    local black = s:getAmbientColor()
    local start = black.r == 0 and black.g == 0 and black.b == 0 and s:getAmbientIntensity() == 1
    s:setAmbientColor(color_c(0.5, 0.25, 1))
    s:setAmbientIntensity(2)
    local c = s:getCompleteAmbientColor()
    return start and black.r == 0.5 and c.r == 1 and c.g == 0.5 and c.b == 2
  end},
  {"pre- and post-process shaders", function()
    local s = scene_c("s")
    local pre, post = shader_c("pre.fx"), shader_c("post.fx")
    local added = s:addPreprocess(pre) and s:addPostprocess(post)
    local wrongList = s:removePreprocess(post)
    local twice = s:addPreprocess(pre)
    local byName, name = s:addPostprocess("named.fx")
    local empty = s:addPreprocess("")
    local counts = s:countPreprocesses() == 1 and s:countPostprocesses() == 2
    local removed = s:removePostprocess(post)
    return added and wrongList == false and twice == false and byName == true and name == "named.fx"
       and empty == false and counts and removed and rawequal(s:getPreprocess(0), pre)
       and s:getPostprocess(0):getClassName() == "shader_c" and s:getPostprocess(1) == nil
       and s:addPreprocess(nil) == false and s:removePostprocess(nil) == false
  end},
  {"a number names an effect file by its text", function()
    local s = scene_c("s")
    local added, name = s:addPreprocess(5)
    local post = s:addPostprocess(7)
    return added == true and name == "5" and s:countPreprocesses() == 1 and post == true
       and s:countPostprocesses() == 1
  end},
  {"reflection and environment maps: an empty name removes", function()
    local s = scene_c("s")
    local set, name = s:setReflectionMap("sky.png")
    local cleared = s:setReflectionMap("")
    return set == true and name == "sky.png" and cleared == false and s:setEnvironmentMap("") == false
  end},
}

runCases {
  {"builders refuse a radius of 0, no segments, an inner radius above the outer, huge counts", function()
    return geom_object_c:createSphere("s", 0, 8, 8, white) == nil
       and geom_object_c:createSphere("s", 1, 0, 8, white) == nil
       and geom_object_c:createTorus("t", 2, 1, 8, 8, white) == nil
       and geom_object_c:createSphere("s", 1, 1e9, 1e9, white) == nil
       and geom_object_c:createQuad("q", 1, 1e300, white) == nil
       and geom_object_c:createTeapot("t", 1e9, 1e9, white) == nil
  end},
  {"the colour is required", function()
    return errorOf(function() geom_object_c:createBox("b", vec3_c(1, 1, 1), nil) end) ~= nil
  end},
  {"a quad: one model and one surface, diffusion the colour, smoothing off", function()
    local q = geom_object_c:createQuad("q", 2, 3, color_c(0.25, 0.5, 0.75))
    local s = q:getSurface(0)
    local d = s:getDiffusion()
    local m = q:getModel(0)
    local result = q:getName() == "q" and q:countModels() == 1 and q:countSurfaces() == 1
       and d.r == 0.25 and d.g == 0.5 and d.b == 0.75 and s:isSmoothingEnabled() == false
       and rawequal(m:getSurface(0), s) and rawequal(m:getOwner(), q) and rawequal(s:getOwner(), q)
       and m:countVertices() == 16 and q:getSurface(1) == nil and q:getModel(-1) == nil
    q:delete()
    return result
  end},
  {"every builder makes its shape", function()
    local made = {
      geom_object_c:createBox("b", vec3_c(1, 2, 3), white),
      geom_object_c:createSphere("s", 1, 8, 4, white),
      geom_object_c:createCylinder("c", 1, 2, 8, 2, white),
      geom_object_c:createCone("k", 1, 2, 8, 2, white),
      geom_object_c:createTorus("t", 0.5, 2, 8, 6, white),
      geom_object_c:createTeapot("p", 2, 2, white),
    }
    local ok = #made == 6
    for _, g in ipairs(made) do ok = ok and g:countModels() == 1 and g:getModel(0):countVertices() > 0 end
    return ok
  end},
  {"addModel of a model of another geometry object gives false", function()
    local a, b = geom_object_c("a"), geom_object_c("b")
    local m = model_c("m")
    return a:addModel(m) and b:addModel(m) == false and rawequal(m:getOwner(), a)
       and a:removeModel(m) and b:addModel(m) and a:addModel(nil) == false
  end},
  {"a new model: empty tables, type rule, LOD order", function()
    local m = model_c("m")
    m:setType(7)
    local seven = m:getType()
    m:setType(model_c.TYPE_SHADOW_VOLUME)
    m:setLODDistance(5, 2)
    local low, high = m:getLODDistance()
    m:rename(nil)
    return m:getMaxSurfaceIndex() == -1 and m:getMaxBoneIndex() == -1 and seven == 0
       and m:getType() == 3 and low == 2 and high == 5 and m:getName() == ""
       and m:getClassName() == "model_c" and m:getSurface(0) == nil and m:getBone(0) == nil
       and m:countPrimitives() == 0 and m:countVertices() == 0
  end},
  {"removeSurface clears the surface from every model", function()
    local g = geom_object_c("g")
    local s, other = surface_c("s"), surface_c("other")
    local m1, m2 = model_c("m1"), model_c("m2")
    g:addSurface(s)
    g:addSurface(other)
    g:addModel(m1)
    g:addModel(m2)
    m1:setSurface(0, s)
    m2:setSurface(2, s)
    m2:setSurface(0, other)
    local before = rawequal(m1:getSurface(0), s) and rawequal(m2:getSurface(2), s)
    local removed = g:removeSurface(s)
    return before and removed and m1:getSurface(0) == nil and m2:getSurface(2) == nil
       and rawequal(m2:getSurface(0), other) and s:getOwner() == nil and g:countSurfaces() == 1
       and g:removeSurface(s) == false and surface_c("x"):getOwner() == nil
  end},
  {"a surface of another object is not set on a model", function()
    local g, h = geom_object_c("g"), geom_object_c("h")
    local s = surface_c("s")
    local m = model_c("m")
    h:addSurface(s)
    g:addModel(m)
    m:setSurface(0, s)
    return m:getSurface(0) == nil and g:addSurface(s) == false
  end},
  {"a skinned object's bones", function()
    local r = rigged_object_c("r")
    local b = bone_c("b")
    local m = model_c("m")
    r:addModel(m)
    local added = r:addBone(b)
    m:setBone(1, b)
    local set = rawequal(m:getBone(1), b) and m:getMaxBoneIndex() == 1
    local removed = r:removeBone(b)
    return added and set and removed and m:getBone(1) == nil and r:countBones() == 0
       and r:getBone(0) == nil and r:addBone(nil) == false and r:removeBone(b) == false
       and rawequal(b:getOwner(), nil)
  end},
  {"a shadow volume of a built model is a new shadow-volume model; none without a source", function()
    local q = geom_object_c:createBox("b", vec3_c(1, 1, 1), white)
    local volume = model_c:createShadowVolume("v", q:getModel(0))
    local result = tolua.type(volume) == "model_c" and volume:getName() == "v"
       and volume:getType() == model_c.TYPE_SHADOW_VOLUME and volume:getOwner() == nil
       and volume:countVertices() > 0 and model_c:createShadowVolume("w", nil) == nil
    volume:delete()
    q:delete()
    return result
  end},
  {"clearSurfaces and clearBones empty a model's tables", function()
    local r = rigged_object_c("r")
    local s, b, m = surface_c("s"), bone_c("b"), model_c("m")
    r:addSurface(s)
    r:addBone(b)
    r:addModel(m)
    m:setSurface(1, s)
    m:setBone(2, b)
    local filled = m:getMaxSurfaceIndex() == 1 and m:getMaxBoneIndex() == 2
    m:clearSurfaces()
    local surfacesGone = m:getMaxSurfaceIndex() == -1 and m:getMaxBoneIndex() == 2
    m:clearBones()
    return filled and surfacesGone and m:getMaxBoneIndex() == -1 and m:getBone(2) == nil
       and rawequal(s:getOwner(), r) and rawequal(b:getOwner(), r)
  end},
  {"resources of every drawable class are made and freed through the package", function()
    local q = geom_object_c:createQuad("q", 1, 1, white)
    local objects = {q, sprite_c("s"), flare_c("f"), emitter_c("e"), terrain_c("t"), aggregate_c("g")}
    for _, o in ipairs(objects) do
      o:uploadResources()
      o:freeResources()
    end
    local m = q:getModel(0)
    m:uploadResources()
    m:flush()
    m:freeResources()
    q:delete()
    return true
  end},
  {"getCurrentModel picks the first model of the type with minimum 0", function()
    local g = geom_object_c("g")
    local far, close = model_c("far"), model_c("close")
    far:setLODDistance(10, 100)
    g:addModel(far)
    g:addModel(close)
    return rawequal(g:getCurrentModel(model_c.TYPE_GEOMETRY_DATA), close)
       and g:getCurrentModel(model_c.TYPE_SHADOW_VOLUME) == nil
  end},
  {"getCurrentModel with a camera: a range holds its minimum, not its maximum", function()
    local g = geom_object_c("g")
    local close, far = model_c("close"), model_c("far")
    close:setLODDistance(0, 10)
    far:setLODDistance(10, 100)
    g:addModel(close)
    g:addModel(far)
    local c = camera_c("c")
    c:setTranslation(vec3_c(0, 0, -10))
    local atTen = g:getCurrentModel(model_c.TYPE_GEOMETRY_DATA, c)
    c:setTranslation(vec3_c(0, 0, -9.5))
    return rawequal(atTen, far) and rawequal(g:getCurrentModel(model_c.TYPE_GEOMETRY_DATA, c), close)
       and rawequal(g:getCurrentModel(model_c.TYPE_GEOMETRY_DATA, c, 2), close)
       and rawequal(g:getCurrentModel(model_c.TYPE_GEOMETRY_DATA, c, 0.5), far)
  end},
  {"a model's clone is a new model with its settings, held by no object", function()
    local g = geom_object_c("g")
    local m = model_c("m")
    m:setType(model_c.TYPE_SHADOW_VOLUME)
    m:setLODDistance(2, 5)
    g:addModel(m)
    local copy = m:clone()
    local low, high = copy:getLODDistance()
    local result = not rawequal(copy, m) and copy:getOwner() == nil and rawequal(m:getOwner(), g)
       and copy:getName() == "m" and copy:getType() == model_c.TYPE_SHADOW_VOLUME and low == 2 and high == 5
       and g:addModel(copy) and rawequal(copy:getOwner(), g)
    g:removeModel(copy)
    copy:delete()
    return result
  end},
}

runCases {
  {"sprite switches and the alpha threshold clamp", function()
    local s = sprite_c("s")
    s:setAdditivity(true)
    s:enableAlphaBlending(true)
    s:enableCameraFacing(false)
    s:setAlphaThreshold(2)
    local high = s:getAlphaThreshold()
    s:setAlphaThreshold(-1)
    return s:isAdditive() and s:isAlphaBlendingEnabled() and s:isCameraFacingEnabled() == false
       and high == 1 and s:getAlphaThreshold() == 0 and s:setColorMap("") == false
  end},
  {"flares: secondaries, nominal distance floor", function()
    local f = flare_c("f")
    local none = f:countSecondaries()
    local g = flare_c("g")
    local added = f:addSecondary(g)
    f:setNominalDistance(0)
    f:enableFadingOffScreen(true)
    f:enableFadingWithDistance(true)
    return none == 0 and added and f:countSecondaries() == 1 and rawequal(f:getSecondary(0), g)
       and f:getSecondary(1) == nil and f:getNominalDistance() == 2 ^ -23
       and f:isFadingOffScreen() and f:isFadingWithDistance() and f:removeSecondary(g)
       and f:countSecondaries() == 0 and f:removeSecondary(g) == false
       and flare_c("x"):removeSecondary(g) == false
  end},
  {"a flare's secondary offset and its current size for a camera", function()
    local f = flare_c("f")
    f:setSecondaryOffset(-0.5)
    local offset = f:getSecondaryOffset()
    local c = camera_c("c")
    f:setTranslation(vec3_c(0, 0, 10))
    local ahead = f:getCurrentSize(c)
    f:setNominalDistance(2)
    local doubled = f:getCurrentSize(c)
    f:setTranslation(vec3_c(0, 0, -10))
    return offset == -0.5 and near(ahead, 10) and near(doubled, 20) and f:getCurrentSize(c) == 0
       and f:getCurrentSize(nil) == 0
  end},
  {"a flare never holds itself, at any depth", function()
    local f, g, h = flare_c("f"), flare_c("g"), flare_c("h")
    local self = f:addSecondary(f)
    f:addSecondary(g)
    g:addSecondary(h)
    local cycle = h:addSecondary(f)
    f:flush()
    return self == false and cycle == false and h:countSecondaries() == 0 and f:countSecondaries() == 1
  end},
  {"a flare's group of secondaries, got as a secondary's owner, is the flare's alone", function()
    local top, f, s = aggregate_c("top"), flare_c("f"), flare_c("s")
    top:addObject(f)
    f:addSecondary(s)
    local group = s:getOwner()
    local refused = group:addObject(f) == false and group:addObject(top) == false
       and aggregate_c("other"):addObject(group) == false
    f:flush()
    return refused and group:countObjects() == 1 and errorOf(function() group:delete() end) ~= nil
  end},
  {"emitter mode, shape and coordinate system tables", function()
    local e = emitter_c("e")
    e:setMode(emitter_c.MODE_ERUPTION + emitter_c.MODE_EXPLOSION)
    local both = e:getMode()
    e:setMode(0)
    local none = e:getMode()
    e:setMode(emitter_c.MODE_EXPLOSION)
    local explosion = e:getMode()
    e:setType(emitter_c.TYPE_CIRCLE + emitter_c.TYPE_SPHERE)
    local circle = e:getType()
    e:setType(0)
    local disc = e:getType()
    e:setCoordinateSystem(emitter_c.CS_WORLD + emitter_c.CS_LOCAL)
    local world = e:getCoordinateSystem()
    e:setCoordinateSystem(emitter_c.CS_LOCAL)
    return both == emitter_c.MODE_ERUPTION and none == emitter_c.MODE_ERUPTION
       and explosion == emitter_c.MODE_EXPLOSION and circle == emitter_c.TYPE_CIRCLE
       and disc == emitter_c.TYPE_DISC and world == emitter_c.CS_WORLD
       and e:getCoordinateSystem() == emitter_c.CS_LOCAL
  end},
  {"emitter ranges and clamps", function()
    local e = emitter_c("e")
    e:setEruptionFrequency(100)
    local fast = e:getEruptionFrequency()
    e:setEruptionFrequency(0)
    local slow = e:getEruptionFrequency()
    e:setVelocity(5, 2)
    local vmin, vmax = e:getVelocity()
    e:setParticleOpacity(-1, 2)
    local o0, o1 = e:getParticleOpacity()
    e:setParticleSize(-1, 3)
    local s0, s1 = e:getParticleSize()
    e:setLifetime(4, -1)
    local l0, l1 = e:getLifetime()
    e:setAngle(10, -1)
    local a0, a1 = e:getAngle()
    e:setEmissionRadius(-2)
    return near(fast, 30) and near(slow, 2 ^ -23) and vmin == 2 and vmax == 5 and o0 == 0 and o1 == 1
       and s0 == 0 and s1 == 3 and l0 == 0 and l1 == 4 and a0 == 0 and near(a1, 2 * math.pi)
       and e:getEmissionRadius() == 0
  end},
  {"getParticleColor and getSpin fill their arguments and return nothing", function()
    local e = emitter_c("e")
    e:setParticleColor(color_c(1, 0, 0), color_c(0, 0, 1))
    e:setSpin(vec3_c(1, -2, 3), vec3_c(-1, 2, 0))
    local start, finish = color_c(9, 9, 9), color_c(9, 9, 9)
    local count = select("#", e:getParticleColor(start, finish))
    local low, high = vec3_c(9, 9, 9), vec3_c(9, 9, 9)
    e:getSpin(low, high)
    return count == 0 and start.r == 1 and start.b == 0 and finish.r == 0 and finish.b == 1
       and low.x == -1 and low.y == -2 and low.z == 0 and high.x == 1 and high.y == 2 and high.z == 3
  end},
  {"setParticleCount above the maximum or below 0 is a script error", function()
    local e = emitter_c("e")
    e:setParticleCount(3)
    local big = errorOf(function() e:setParticleCount(1e9) end)
    local negative = errorOf(function() e:setParticleCount(-1) end)
    return contains(big, "setParticleCount") and contains(negative, "setParticleCount")
       and e:countParticles() == 3
  end},
  {"emitter views and switches", function()
    local e = emitter_c("e")
    e:setGravity(vec3_c(0, -9, 0))
    e:setParticleRotation(hpb_c(1, 2, 3))
    e:setAdditivity(true)
    e:enablePathAlign(true)
    return e:getGravity().y == -9 and e:getParticleRotation().p == 2 and e:isAdditive()
       and e:isPathAlignEnabled() and e:setColorMap("") == false
  end},
}

runCases {
  {"terrain quads: nil outside 0..3", function()
    return terrain:countQuads() == 4 and terrain:getQuad(4) == nil and terrain:getQuad(-1) == nil
       and tolua.type(terrain:getQuad(terrain_c.QUAD_BACK_RIGHT)) == "terrain_c"
       and leaf:getQuad(terrain_c.QUAD_BACK_RIGHT) == nil and leaf:countQuads() == 0
  end},
  {"a patch of a terrain's tree joins no group", function()
    local g = aggregate_c("g")
    return g:addObject(terrain:getQuad(0)) == false and g:countObjects() == 0
  end},
  {"terrain settings and colour map slots", function()
    terrain:setAccuracy(0)
    terrain:setDetailStrength(vec3_c(0.5, 2, 3))
    local strength = terrain:getDetailStrength()
    local outside = terrain:setColorMap(4, "x.png")
    local cleared = terrain:setColorMap(terrain_c.MAP_COLOR_Y, "")
    return terrain:getAccuracy() == 2 ^ -23 and strength.x == 1 and strength.y == 2
       and outside == false and cleared == false and terrain:countColorMaps() == 0
       and terrain_c("fresh"):setColorMap(0, "x.png") == false
  end},
}
