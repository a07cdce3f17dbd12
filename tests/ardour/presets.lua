-- Run by ardour7-lua or ardour8-lua (Ardour's session engine without its GUI) from preset-check.sh.
--
--   presets.lua DIR NAME FORMAT PLUGIN EXPECTED
--       a new 48 kHz session with a stereo track and the plug-in on it; every factory preset in
--       EXPECTED loaded as Ardour's preset menu loads it (Plugin:load_preset), one after another,
--       each followed by a check that Ardour's own controls of the plug-in show the preset's values.
--       EXPECTED holds one line per value: preset name, parameter name and value, tab-separated,
--       in the plug-in's units; FORMAT (lv2 or vst3) says how Ardour shows them.
--
-- Each step is printed before it starts, so a load that never returns shows in the log as the last
-- line. A value that does not arrive within SETTLE seconds is a fault; every fault raises a Lua
-- error at the end, which makes the interpreter exit non-zero.

local RATE = 48000
local SETTLE = 5.0

-- VST3 parameters reach Ardour normalised; the plug-in's ranges are linear.
local RANGES = {
	Reverb = { 0, 100 }, ["Lo-Fi"] = { 0, 100 }, Input = { -24, 24 }, PreDelay = { 1, 200 },
	Length = { 1, 100 }, Width = { 0, 100 }, Preamp = { 0, 24 }, Noise = { 0, 100 },
	Flutter = { 0, 100 }, Output = { -24, 24 }, Space = { 0, 29 },
}

local function now()
	return ARDOUR.LuaAPI.monotonic_time() / 1e6
end

local function read_expected(path)
	local presets, order = {}, {}
	for line in io.lines(path) do
		local preset, label, value = line:match("^([^\t]+)\t([^\t]+)\t([^\t]+)$")
		assert(preset, "bad line in " .. path .. ": " .. line)
		if presets[preset] == nil then
			presets[preset] = {}
			order[#order + 1] = preset
		end
		presets[preset][label] = tonumber(value)
	end
	return presets, order
end

local function controls_by_label(plugin)
	local found = {}
	for n = 0, plugin:parameter_count() - 1 do
		local id, ok = plugin:nth_parameter(n, true)
		if ok[2] and plugin:parameter_is_input(id) then
			found[plugin:parameter_label(id)] = id
		end
	end
	return found
end

local function shown(format, label, value)
	if format == "vst3" then
		local range = RANGES[label]
		assert(range, "no range for " .. label)
		return (value - range[1]) / (range[2] - range[1])
	end
	return value
end

local function check(dir, name, format, plugin_id, expected_path)
	assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
	assert(create_session(dir, name, RATE), "cannot create the session")
	local tracks = Session:new_audio_track(2, 2, nil, 1, "Tone", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	assert(tracks:size() == 1, "no track")
	local track = tracks:front()

	local kind = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, kind, "")
	assert(not proc:isnil(), "Ardour does not know the plug-in " .. plugin_id)
	assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in")
	local insert = proc:to_insert()
	local plugin = insert:plugin(0)
	print("plug-in '" .. plugin:name() .. "' (" .. plugin:unique_id() .. ")")

	local expected, order = read_expected(expected_path)

	local ids = controls_by_label(plugin)
	local faults = {}
	local slowest = 0

	for _, preset in ipairs(order) do
		local record = plugin:preset_by_label(preset)
		if record == nil then
			faults[#faults + 1] = "Ardour lists no preset '" .. preset .. "'"
		else
			print("loading '" .. preset .. "'")
			io.stdout:flush()
			local started = now()
			local loaded = plugin:load_preset(record)
			local took = now() - started
			slowest = math.max(slowest, took)
			print(string.format("loaded '%s' in %.1f ms (%s)", preset, took * 1000, tostring(loaded)))
			if not loaded then
				faults[#faults + 1] = "Ardour could not load '" .. preset .. "'"
			end

			-- What Ardour's generic controls show: the insert's control of each parameter. A VST3
			-- plug-in tells Ardour to read the new values after the load has returned.
			local wrong
			local deadline = now() + SETTLE
			repeat
				wrong = {}
				for label, value in pairs(expected[preset]) do
					local id = ids[label]
					if id == nil then
						wrong[#wrong + 1] = "no parameter " .. label
					else
						local control = insert:to_automatable():automation_control(
							Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, id), false)
						local want = shown(format, label, value)
						local have = control:get_value()
						if math.abs(have - want) > 1e-4 * math.max(1, math.abs(want)) then
							wrong[#wrong + 1] = string.format("%s shows %g, the preset says %g", label, have, want)
						end
					end
				end
				if #wrong > 0 then ARDOUR.LuaAPI.usleep(50000) end
			until #wrong == 0 or now() > deadline
			print(string.format("'%s': %s after %.1f ms", preset, #wrong == 0 and "every value shown" or "values wrong",
				(now() - started) * 1000))
			for _, line in ipairs(wrong) do
				faults[#faults + 1] = "'" .. preset .. "': " .. line
			end
		end
	end

	print(string.format("presets %d, slowest load %.1f ms, faults %d", #order, slowest * 1000, #faults))
	for _, line in ipairs(faults) do print("FAULT " .. line) end
	Session:save_state("", false, false, false, false, false)
	close_session()
	assert(#faults == 0, #faults .. " fault(s)")
end

check(arg[1], arg[2], arg[3], arg[4], arg[5])
print("done")
quit()
