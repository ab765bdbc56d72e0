-- Draws a line of text in a BMFont as a game would, and saves the pixels it drew.
-- love FOLDER DESCRIPTOR TEXT OUT WIDTH HEIGHT X Y: DESCRIPTOR is named from FOLDER (where LÖVE
-- reads files), TEXT is UTF-8; OUT receives the canvas's RGBA bytes, rows top first.

-- Errors end the program with a message instead of LÖVE's error screen, which waits for a user.
function love.errorhandler(message)
  io.stderr:write(tostring(message), "\n")
  os.exit(1)
end

function love.load(args)
  local descriptor, text, out = args[1], args[2], args[3]
  local width, height = tonumber(args[4]), tonumber(args[5])
  local x, y = tonumber(args[6]), tonumber(args[7])
  -- The pixels as they are on the page: no filtering between texels.
  love.graphics.setDefaultFilter("nearest", "nearest")
  local font = love.graphics.newFont(descriptor)
  local canvas = love.graphics.newCanvas(width, height)
  love.graphics.setCanvas(canvas)
  love.graphics.clear(0, 0, 0, 0)
  love.graphics.setColor(1, 1, 1, 1)
  love.graphics.setFont(font)
  love.graphics.print(text, x, y)
  love.graphics.setCanvas()
  local file = assert(io.open(out, "wb"))
  file:write(canvas:newImageData():getString())
  file:close()
  os.exit(0)
end
