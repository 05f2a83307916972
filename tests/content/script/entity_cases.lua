-- Entities, projectors, cameras, lights and bones. this is a null object of a group, parent of
-- the group's object child; sibling is a third object of the group.

runCases {
  {"this is pushed as its own class", function()
    return tolua.type(this) == "null_object_c" and this:getClassName() == "null_object_c"
       and this:getName() == "parent"
  end},
  {"getChild at the count and at -1 gives nil", function()
    return this:countChildren() == 1 and this:getChild(0):getName() == "child"
       and this:getChild(1) == nil and this:getChild(-1) == nil and this:getChild(1e300) == nil
  end},
  {"an object already held as a value comes back as that value", function()
    return rawequal(this:getChild(0), child) and rawequal(child:getParent(), this)
       and tolua.type(child:getOwner()) == "entity_c"
  end},
  {"setParent: a cycle, itself and nil detach and give false", function()
    local cycle = this:setParent(child)
    local selfParent = sibling:setParent(sibling)
    local taken = sibling:setParent(this)
    local count = this:countChildren()
    local none = sibling:setParent(nil)
    return cycle == false and this:getParent() == nil and selfParent == false and taken == true
       and count == 2 and none == false and sibling:getParent() == nil and this:countChildren() == 1
  end},
  {"an entity in no container takes no parent", function()
    local loose = entity_c("loose")
    return loose:setParent(this) == false and loose:setParent(nil) == false and loose:getParent() == nil
       and loose:getOwner() == nil
  end},
  {"setScale takes a number or a vector", function()
    local e = entity_c("e")
    e:setScale(2)
    local s = e:getScale()
    local uniform = s.x == 2 and s.y == 2 and s.z == 2
    e:setScale(vec3_c(1, 2, 3))
    return uniform and s.x == 1 and s.y == 2 and s.z == 3
  end},
  {"a position view follows setTranslation; writing it moves the stored position", function()
    local e = entity_c("e")
    local p = e:getTranslation()
    e:setTranslation(vec3_c(4, 5, 6))
    local followed = p.x == 4 and p.y == 5 and p.z == 6
    p.x = 9
    return followed and e:getTranslation().x == 9 and tolua.type(p) == "const vec3_c"
  end},
  {"a view keeps its entity alive through a full collection", function()
    local p = entity_c("gone"):getTranslation()
    collectgarbage("collect")
    local filler = {}
    for n = 1, 50 do filler[n] = entity_c("filler") end
    return p.x == 0 and p.y == 0 and p.z == 0
  end},
  {"the direction rows are those of the local matrix and of the world orientation, scaled too", function()
    local e = entity_c("e")
    e:setTranslation(vec3_c(1, 2, 3))
    e:setRotation(hpb_c(0.5, 0.25, 0))
    e:setScale(2)
    local function same(a, b) return near(a.x, b.x) and near(a.y, b.y) and near(a.z, b.z) end
    local local_, orientation = e:getLocalTransformation(), e:getWorldOrientation()
    local world = e:getWorldTransformation()
    -- Rows are numbered from 1 in scripts: the third row is the z axis, the fourth the position.
    return same(e:getLocalDirection(), local_[3]) and same(e:getLocalPosition(), local_[4])
       and same(e:getWorldDirection(), orientation[3]) and same(e:getWorldPosition(), world[4])
       and not same(orientation[3], world[3])
  end},
  {"local and world matrices and their rows", function()
    local e = entity_c("e")
    e:setTranslation(vec3_c(1, 2, 3))
    local lp, wp = e:getLocalPosition(), e:getWorldPosition()
    local ld, wd = e:getLocalDirection(), e:getWorldDirection()
    local m = e:getWorldTransformation()
    return lp.x == 1 and lp.z == 3 and wp.y == 2 and ld.z == 1 and wd.z == 1 and m.z == 3
       and e:isLocalIdentityScale() and e:isWorldUniformScale()
       and tolua.type(e:getWorldOrientation()) == "const mat3x3_c"
       and tolua.type(e:getRotation()) == "const hpb_c" and tolua.type(e:getQuaternion()) == "const quat_c"
  end},
}

runCases {
  {"setFOV with two right angles gives zoom 1 and aspect 1", function()
    local c = camera_c("c")
    c:setFOV(vec2_c(PI / 2, PI / 2))
    local fov = c:getFOV()
    return near(c:getZoom(), 1) and near(c:getAspect(), 1) and near(fov.x, PI / 2)
       and tolua.type(fov) == "vec2_c"
  end},
  {"setFOV with one angle sets the zoom", function()
    local c = camera_c("c")
    c:setFOV(PI / 2)
    return near(c:getZoom(), 1) and near(c:getAspect(), 0.75)
  end},
  {"setZoom with 0 gives 2^-23", function()
    local c = camera_c("c")
    c:setZoom(0)
    c:setAspect(-1)
    return c:getZoom() == 2 ^ -23 and c:getAspect() == 2 ^ -23
  end},
  {"clip planes come back as two numbers", function()
    local c = camera_c("c")
    c:setClipPlanes(0, 500)
    local n, f = c:getClipPlanes()
    c:setFarClipPlane(700)
    return n == 2 ^ -23 and f == 500 and c:getFarClipPlane() == 700 and c:getNearClipPlane() == n
  end},
  {"each clip plane alone is at least 2^-23", function()
    local c = camera_c("c")
    c:setNearClipPlane(-1)
    local n = c:getNearClipPlane()
    c:setFarClipPlane(0)
    return n == 2 ^ -23 and c:getFarClipPlane() == 2 ^ -23
  end},
  {"a projector's view matrix is its inverse world matrix", function()
    local p = projector_c("p")
    p:setTranslation(vec3_c(0, 0, 5))
    return p:getViewMatrix().z == -5 and tolua.type(p:getProjectionMatrix()) == "const mat4x4_c"
  end},
}

runCases {
  {"a new light is distant with diffuse and specular", function()
    local l = light_c("l")
    return l:getType() == light_c.TYPE_DISTANT and l:isAffectingDiffuse() and l:isAffectingSpecular()
  end},
  {"getDiffuseColor is black with diffuse off", function()
    local l = light_c("l")
    l:setColor(color_c(1, 0.5, 0.25))
    l:setIntensity(2)
    local complete = l:getCompleteColor()
    l:enableDiffuseAffection(false)
    local d, s = l:getDiffuseColor(), l:getSpecularColor()
    return d.r == 0 and d.g == 0 and d.b == 0 and s.r == 2 and s.g == 1 and complete.b == 0.5
  end},
  {"setShadowIntensity floors at 0, setIntensity does not", function()
    local l = light_c("l")
    l:setShadowIntensity(-3)
    l:setIntensity(-3)
    return l:getShadowIntensity() == 0 and l:getIntensity() == -3
  end},
  {"falloff distance floors at 0; the range follows the falloff kind", function()
    local l = light_c("l")
    l:setType(light_c.TYPE_POINT)
    l:setFalloffNominalDistance(-3)
    local floored = l:getFalloffNominalDistance() == 0
    l:setFalloffNominalDistance(2)
    local none = l:getFalloffRange()
    l:setIntensityFalloff(true, false)
    local linear = l:getFalloffRange()
    l:setIntensityFalloff(true, true)
    return floored and near(none, 1.8446744e19, 1e13) and linear == 50 and l:getFalloffRange() == 10
  end},
  {"a distant light's falloff reads false, false", function()
    local l = light_c("l")
    l:setType(light_c.TYPE_POINT)
    l:setIntensityFalloff(true, true)
    local e1, s1 = l:getIntensityFalloff()
    l:setType(light_c.TYPE_DISTANT)
    local e2, s2 = l:getIntensityFalloff()
    return e1 == true and s1 == true and e2 == false and s2 == false
  end},
  {"setType keeps one type bit; cone angles are clamped", function()
    local l = light_c("l")
    l:setType(6)
    local point = l:getType() == 2
    l:setType(0)
    l:setConeAngles(5, 10)
    local inner, outer = l:getConeAngles()
    return point and l:getType() == 1 and near(outer, PI) and near(inner, PI)
  end},
  {"colour views follow the light", function()
    local l = light_c("l")
    local c = l:getColor()
    l:setColor(color_c(0.25, 0.5, 1))
    return c.g == 0.5 and tolua.type(c) == "const color_c"
  end},
  {"a bone without a skinned object has no owner", function()
    local b = bone_c("b")
    local m = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9)
    b:setInverseRestTransformation(m)
    return b:getOwner() == nil and b:getInverseRestTransformation().x == 7
  end},
}
