-- Materials, surfaces and shaders. countParameter(s, name) (set by the C++ side) gives the
-- parameter's tag and its values.

runCases {
  {"opacity and reflectivity are clamped to 0..1, bumpiness is not", function()
    local m = material_c("m")
    m:setOpacity(1.5)
    local high = m:getOpacity()
    m:setOpacity(-0.2)
    m:setReflectivity(7)
    m:setBumpiness(-0.2)
    m:setShininess(-1)
    return high == 1 and m:getOpacity() == 0 and m:getReflectivity() == 1
       and near(m:getBumpiness(), -0.2) and m:getShininess() == 0
  end},
  {"every clamp at both ends", function()
    local s = surface_c("s")
    for _, row in ipairs {
      {"Opacity", -0.5, 0}, {"Opacity", 1.5, 1}, {"Opacity", 0.25, 0.25},
      {"Reflectivity", -0.5, 0}, {"Reflectivity", 1.5, 1}, {"Reflectivity", 0.75, 0.75},
      {"AlphaThreshold", -0.5, 0}, {"AlphaThreshold", 1.5, 1}, {"AlphaThreshold", 0.5, 0.5},
      {"Shininess", -0.5, 0}, {"Shininess", 50, 50}, {"Bumpiness", -3, -3}, {"Bumpiness", 7, 7},
    } do
      s["set" .. row[1]](s, row[2])
      local got = s["get" .. row[1]](s)
      if got ~= row[3] then error(row[1] .. " " .. row[2] .. " gives " .. got) end
    end
    return true
  end},
  {"colour views and additivity", function()
    local m = material_c("m")
    local d = m:getDiffusion()
    m:setDiffusion(color_c(0.5, 0.25, 1))
    m:setAdditivity(1)
    return d.r == 0.5 and d.b == 1 and m:isAdditive() and tolua.type(d) == "const color_c"
  end},
  {"setColorMap: slot 4 gives false and changes nothing; an empty name clears the slot", function()
    local m = material_c("m")
    local ok0, name0 = m:setColorMap(0, "stone.png")
    local ok4, name4 = m:setColorMap(4, "grass.png")
    local count = m:countColorMaps()
    local okEmpty = m:setColorMap(0, "")
    local okNil, nameNil = m:setColorMap(1, nil)
    return ok0 == true and name0 == "stone.png" and ok4 == false and name4 == "grass.png"
       and count == 1 and okEmpty == false and m:countColorMaps() == 0
       and okNil == false and nameNil == ""
  end},
  {"surface switches and alpha threshold", function()
    local s = surface_c("s")
    s:enableDoubleSidedness(true)
    s:enableLighting(false)
    s:setAlphaThreshold(3)
    return s:isDoubleSided() and not s:isLightingEnabled() and s:getAlphaThreshold() == 1
       and s:getOwner() == nil and tolua.type(s:clone()) == "surface_c"
  end},
}

runCases {
  {"setParameter stores by the kind of the value", function()
    local s = shader_c("effect.fx")
    s:setParameter("f", 3)
    local ok, file = s:setParameter("t", "3")
    s:setParameter("v", vec3_c(1, 2, 3))
    s:setParameter("c", color_c(0.5, 0.25, 0.125))
    s:setParameter("c2", color_c(1, 1, 1), 0.5)
    s:setParameter("b", nil)
    s:setParameter("b2", {})
    s:setParameter("m", mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1))
    s:setParameter("v2", vec2_c(7, 8))
    s:setParameter("v4", vec4_c(1, 2, 3, 4))
    s:setParameter("m43", mat4x3_c())
    s:setParameter("m44", mat4x4_c())
    s:setParameter("yes", true)
    s:setParameter("no", false)
    s:setParameter("zero", 0)
    s:setParameter("object", entity_c("e"))
    return ok == true and file == "3" and s:countParameters() == 16
       and parameter(s, "v4") == "vec  1 2 3 4" and parameter(s, "m43") == "mat "
       and parameter(s, "m44") == "mat " and parameter(s, "yes") == "bool true"
       and parameter(s, "no") == "bool false" and parameter(s, "zero") == "flt  0"
       and parameter(s, "object") == "bool true"
       and parameter(s, "f") == "flt  3" and parameter(s, "t") == "map  3"
       and parameter(s, "v") == "vec  1 2 3 1" and parameter(s, "c") == "vec  0.5 0.25 0.125 1"
       and parameter(s, "c2") == "vec  1 1 1 0.5" and parameter(s, "b") == "bool false"
       and parameter(s, "b2") == "bool true" and parameter(s, "m") == "mat "
       and parameter(s, "v2") == "vec  7 8 0 1"
  end},
  {"an empty texture name stores an empty map and gives false", function()
    local s = shader_c("effect.fx")
    local ok, file = s:setParameter("t", "")
    return ok == false and file == "" and parameter(s, "t") == "map  none"
  end},
  {"clearParameter", function()
    local s = shader_c("effect.fx")
    s:setParameter("a", 1)
    return s:clearParameter("missing") == false and s:clearParameter("A") == true
       and s:countParameters() == 0 and s:getClassName() == "shader_c"
  end},
  {"a shader another surface holds leaves this one without; the other keeps its own", function()
    local first, second = surface_c("first"), surface_c("second")
    local shared = shader_c("shared.fx")
    first:setShader(shared)
    second:setShader("own.fx")
    second:setShader(shared)
    return rawequal(first:getShader(), shared) and second:getShader() == nil
  end},
  {"setShader with the shader the surface holds changes nothing", function()
    local s = surface_c("s")
    local shader = shader_c:new("x.fx")
    s:setShader(shader)
    s:setShader(shader)
    return rawequal(s:getShader(), shader) and shader:countParameters() == 0
  end},
  {"the string form of setShader builds and removes", function()
    local s = surface_c("s")
    local name = s:setShader("water.fx")
    local made = s:getShader()
    s:setShader("")
    return name == "water.fx" and tolua.type(made) == "shader_c" and s:getShader() == nil
  end},
  {"a shader clone copies the parameters", function()
    local s = shader_c("e.fx")
    s:setParameter("a", 1)
    local copy = s:clone()
    return copy:countParameters() == 1 and parameter(copy, "a") == "flt  1"
  end},
}
