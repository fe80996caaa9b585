-- Both modules through include/twopole.cdef in LuaJIT's ffi, on the cases
-- that ffi_test.py hands over (every float as its binary32 bits): the same
-- checks as its cffi half.
--
--   luajit ffi_test.lua CDEF ROUTINES_LIBRARY STREAM_LIBRARY CASES.lua
local ffi = require("ffi")
io.stdout:setvbuf("line")
local cdefPath, routinesPath, streamPath, casesPath = unpack(arg)

local file = assert(io.open(cdefPath, "rb"))
ffi.cdef(file:read("*a"))
file:close()
local routines, stream = ffi.load(routinesPath), ffi.load(streamPath)
local cases = dofile(casesPath)

local failures = 0
local function check(ok, what)
    if not ok then
        failures = failures + 1
        print("luajit: " .. what)
    end
end

-- A float array holding exactly these bits, and the bits of n floats.
local function floats(words)
    local array = ffi.new("uint32_t[?]", math.max(#words, 1))
    for i, w in ipairs(words) do array[i - 1] = w end
    return array, ffi.cast("float *", array)
end
local function sameBits(pointer, words, first, step)
    local view = ffi.cast("uint32_t *", pointer)
    first, step = first or 0, step or 1
    for i, w in ipairs(words) do
        if view[first + (i - 1) * step] ~= w then return false end
    end
    return true
end
local function isNaN(bits) return bit.band(bits, 0x7F800000) == 0x7F800000 and bit.band(bits, 0x007FFFFF) ~= 0 end

check(ffi.sizeof("TwoPoleState") == 64 and stream.TwoPoleStateSize() == 64 and stream.TWOPOLE_STATE_SIZE == 64,
      "TwoPoleState is not 64 bytes")
local lanes = ffi.string(stream.TwoPoleLanes())
local knownLanes = { portable = true, sse2 = true, avx2 = true, avx512 = true, neon = true, simd128 = true }
check(knownLanes[lanes], "TwoPoleLanes gave " .. lanes)

for _, c in ipairs(cases.samples) do
    local n = #c.input
    local keep, source = floats(c.input)
    local out = ffi.new("float[?]", n)
    routines[c.name](source, c.period, n, out)
    check(sameBits(out, c.expected), c.name .. "(" .. c.period .. ") on the sample file")
    local state = ffi.new("TwoPoleState[1]")
    check(stream.TwoPoleStart(state, c.routine, c.period, stream.TWOPOLE_NAN_PROPAGATE) == stream.TWOPOLE_OK,
          "TwoPoleStart")
    local pieced = ffi.new("float[?]", n)
    local at = 0
    for _, piece in ipairs({1000, 1, 0, n}) do
        piece = math.min(piece, n - at)
        stream.TwoPoleAdvance(state, source + at, piece, pieced + at)
        at = at + piece
    end
    check(sameBits(pieced, c.expected), c.name .. "(" .. c.period .. ") fed in pieces")
    check(state[0].samples == n and state[0].period == c.period, "the state's fields")
end

local n = #cases.saved
local states = ffi.new("TwoPoleState[?]", n)
local rowsWords, columnsWords = {}, {}
for k, c in ipairs(cases.saved) do
    for t = 1, 10 do
        rowsWords[(k - 1) * 10 + t] = c.input[t]
        columnsWords[(t - 1) * n + k] = c.input[t]
    end
end
local keepRows, rowsInput = floats(rowsWords)
local keepColumns, columnsInput = floats(columnsWords)
for k, c in ipairs(cases.saved) do
    local what = "saved state " .. c.routine .. ", " .. c.policy .. ", " .. c.period
    local blob = ffi.new("unsigned char[64]", c.bytes)
    check(stream.TwoPoleLoad(states + (k - 1), blob, 64) == stream.TWOPOLE_OK, what .. ": load")
    local again = ffi.new("unsigned char[64]")
    stream.TwoPoleSave(states + (k - 1), again)
    check(ffi.string(again, 64) == ffi.string(blob, 64), what .. ": saved back differently")
    local peeked = ffi.new("float[1]", stream.TwoPolePeek(states + (k - 1), rowsInput[(k - 1) * 10]))
    local peekedBits = ffi.cast("uint32_t *", peeked)[0]
    check(peekedBits == c.expected[1] or (isNaN(peekedBits) and isNaN(c.expected[1])), what .. ": peek")
    local alone = ffi.new("TwoPoleState[1]", states[k - 1])
    local out = ffi.new("float[10]")
    stream.TwoPoleAdvance(alone, rowsInput + (k - 1) * 10, 10, out)
    check(sameBits(out, c.expected), what .. ": resumed alone")
end
local columnStates = ffi.new("TwoPoleState[?]", n)
ffi.copy(columnStates, states, ffi.sizeof(columnStates))
local manyOut, columnsOut = ffi.new("float[?]", n * 10), ffi.new("float[?]", n * 10)
stream.TwoPoleAdvanceMany(states, n, rowsInput, 10, 10, manyOut, 10)
stream.TwoPoleAdvanceColumns(columnStates, n, columnsInput, n, 10, columnsOut, n)
for k, c in ipairs(cases.saved) do
    check(sameBits(manyOut, c.expected, (k - 1) * 10, 1), "saved state " .. k .. ": many at once")
    check(sameBits(columnsOut, c.expected, k - 1, n), "saved state " .. k .. ": as columns")
end

local state = ffi.new("TwoPoleState[1]")
check(stream.TwoPoleStart(state, 3, 20, 0) == stream.TWOPOLE_ERROR_ROUTINE, "routine 3 is refused")
local short = ffi.new("unsigned char[63]")
check(stream.TwoPoleLoad(state, short, 63) == stream.TWOPOLE_ERROR_SAVED_SIZE, "63 saved bytes are refused")

if failures == 0 then
    print("luajit: every call gave the recorded bits")
else
    print("luajit: " .. failures .. " checks failed")
end
os.exit(failures == 0 and 0 or 1)
