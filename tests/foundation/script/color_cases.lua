-- Cases of the colour classes.

local function rgbIs(c, r, g, b)
  return near(c.r, r) and near(c.g, g) and near(c.b, b)
end

runCases {
  {"one number is grey", function() return rgbIs(color_c(0.5), 0.5, 0.5, 0.5) end},
  {"channels, and none counts as black", function()
    return rgbIs(color_c(0.1, 0.2, 0.3), 0.1, 0.2, 0.3) and rgbIs(color_c(), 0, 0, 0)
       and rgbIs(color_c:new_local(1, 0, 1), 1, 0, 1)
  end},
  {"rgb to hsv and back", function()
    local h = hsv_c(color_c(1, 0, 0))
    local back = color_c(hsv_c(120, 1, 1))
    return h.h == 0 and h.s == 1 and h.v == 1 and rgbIs(back, 0, 1, 0) and hsv_c(color_c(0.5)).h == -1
  end},
  {"saturate, luminance, set and setZero", function()
    local c = color_c(2, -1, 0.5)
    c:saturate()
    local l = color_c(1, 1, 1):getLuminance()
    local d = color_c(1, 1, 1)
    d:set(0.25, 0.5, 0.75)
    local z = color_c(1, 1, 1)
    z:setZero()
    return rgbIs(c, 1, 0, 0.5) and near(l, 1) and rgbIs(d, 0.25, 0.5, 0.75) and rgbIs(z, 0, 0, 0)
  end},
  {"equality", function()
    return color_c(0.2, 0.4, 0.6) == color_c(0.2, 0.4, 0.6) and hsv_c(10, 0.5, 0.5) == hsv_c(10, 0.5, 0.5)
       and color_c(0.2, 0.4, 0.6) ~= color_c(0.2, 0.4, 0.7)
  end},
  {"wrong objects are script errors", function()
    return errorOf(function() color_c.saturate(hsv_c()) end) ~= nil
       and errorOf(function() color_c(1):set(1, 2, 3, hsv_c()) end) == nil
       and errorOf(function() return color_c(1) + color_c(1) end) ~= nil
  end},
}
