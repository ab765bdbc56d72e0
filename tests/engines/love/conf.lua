-- Only what drawing text needs: no audio device, no joysticks, a window that is never shown
-- to anyone (the tests run it under Xvfb).
function love.conf(t)
  t.identity = "glyphgrid-tests"
  t.window.title = "glyphgrid tests"
  t.window.width = 64
  t.window.height = 64
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
