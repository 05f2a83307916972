-- What the unit class's functions read and write. u is a vehicle unit (uid 10, name "tank", energy
-- 10, category 6, detailed category "armour"), other a second unit (uid 11), readOnlyUnit a third
-- one handed out read-only (uid 12), ghost a unit whose type id is the ghost of a remote fighter
-- (uid 4294967294, category 2147483664). The C++ side checks the unit's record afterwards.

local function iffOf(value)
  u:setIFF(value)
  return u:getIFF()
end

local function vec3Is(v, x, y, z)
  return v.x == x and v.y == y and v.z == z
end

runCases {
  {"numbers reach integer parameters truncated toward zero", function()
    return iffOf("12") == 12 and iffOf(2.9) == 2 and iffOf(-2.9) == -2 and iffOf(-1) == -1
       and iffOf(2147483647) == 2147483647 and iffOf(-2147483648) == -2147483648
  end},
  {"numbers outside the integer range arrive as the lowest integer", function()
    return iffOf(3e10) == -2147483648 and iffOf(-3e10) == -2147483648 and iffOf(2147483648) == -2147483648
       and iffOf(1e300) == -2147483648 and iffOf(0 / 0) == -2147483648 and iffOf(1 / 0) == -2147483648
  end},
  {"unsigned results keep their high bit", function()
    return ghost:getType() == 2147483652 and u:getType() == 8 and u:getUID() == 10 and other:getUID() == 11
       and u:getCategory() == 6 and ghost:getUID() == 4294967294 and ghost:getCategory() == 2147483664
  end},
  {"booleans: nil reads as false", function()
    u:setImmortal(true)
    local set = u:isImmortal()
    u:setImmortal(nil)
    return set == true and u:isImmortal() == false
  end},
  {"texts: names and the detailed category", function()
    local name = u:getNameA()
    local category = u:getDetailedCategory()
    u:setDetailedCategory(12)
    local number = u:getDetailedCategory()
    u:setDetailedCategory(nil)
    local empty = u:getDetailedCategory()
    u:setDetailedCategory("tank column")
    return name == "tank" and category == "armour" and number == "12" and empty == ""
       and u:getDetailedCategory() == "tank column" and u:getNameA() == "tank"
  end},
  {"the position is a live view of the unit", function()
    local p = u:getPosition()
    u:setPosition(vec3_c(1, 2, 3))
    local moved = vec3Is(p, 1, 2, 3)
    local written = pcall(function() p.x = 9 end)  -- the view is read-only: no field assignment
    return moved and not written and tolua.type(p) == "const vec3_c" and u:getPosition().x == 1 and
           rawequal(p, u:getPosition())
  end},
  {"the orientation views the first nine values of the transformation", function()
    local o = u:getOrientation()
    local t = u:getTransformation()
    -- A quarter turn about the vertical (a unit's turn is a rotation) at (10, 11, 12).
    u:setTransformation(mat4x3_c(0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 11, 12))
    local viewed = o.b == 1 and o.e == -1 and o.k == 1 and t.x == 10 and t.z == 12 and vec3Is(u:getPosition(), 10, 11, 12)
    u:setOrientation(mat3x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0))
    o[1] = vec3_c(5, 5, 5)  -- the runtime keeps a row assigned to a read-only matrix beside it
    return viewed and o.c == -1 and o.a == 0 and t.i == 1 and vec3Is(u:getPosition(), 10, 11, 12) and tolua.type(o) == "const mat3x3_c"
  end},
  {"velocities: the speed is the length of the linear velocity", function()
    local v = u:getLinearVelocity()
    u:setLinearVelocity(vec3_c(3, 4, 0))
    u:setAngularVelocity(vec3_c(0, 1, 0))
    return u:getLinearSpeed() == 5 and vec3Is(v, 3, 4, 0) and vec3Is(u:getAngularVelocity(), 0, 1, 0)
  end},
  {"a hit without a shooter or a point", function()
    u:hit(5, nil, nil)
    return u:getNormalizedEnergy() == 0.5 and u:isAlive() and not u:isDead()
  end},
  {"a hit from a shooter at a point, and the virtual operations", function()
    u:hit(1, other, vec3_c(1, 2, 3))
    u:hit_area(2, other, 3.7)
    u:hit_area(0, nil, -3e10)
    u:animate(0.5, 1.5)
    u:applyTransformation()
    return near(u:getNormalizedEnergy(), 0.4)
  end},
  {"the named null position is a copy the script owns", function()
    local gun = u:getNamedNullPosition("gun")
    local missing = u:getNamedNullPosition("no such node")
    local none = u:getNamedNullPosition(nil)
    gun:set(0, 0, 0)
    return tolua.type(gun) == "vec3_c" and vec3Is(u:getNamedNullPosition("gun"), 7, 8, 9)
       and vec3Is(missing, 10, 11, 12) and vec3Is(none, 10, 11, 12) and not rawequal(missing, u:getPosition())
  end},
  {"links: the not-colliding unit, nil clears it", function()
    u:setNotCollidingObject(other)
    other:setNotCollidingObject(u)
    other:setNotCollidingObject(nil)
    return not u:isChild() and other:isChild()
  end},
  {"pilot ids", function()
    u:setPilotID(3e10)
    local outside = u:getPilotID()
    u:setPilotID(2.5)
    return outside == -2147483648 and u:getPilotID() == 2
  end},
  {"a killed unit is dead with its energy left", function()
    other:kill()
    return other:isDead() and not other:isAlive() and other:getNormalizedEnergy() == 1
  end},
  {"the same unit is the same value", function()
    return rawequal(u, unitAgain) and tolua.type(u) == "game_object_c"
  end},
  {"a read-only unit reads", function()
    return tolua.type(readOnlyUnit) == "const game_object_c" and readOnlyUnit:getUID() == 12
       and readOnlyUnit:isAlive() and readOnlyUnit:getPosition().x == 0
  end},
}
