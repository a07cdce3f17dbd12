-- Run by ardour7-lua or ardour8-lua from reopen-check.sh.
--
--   reopen.lua build DIR NAME FORMAT PLUGIN
--       a new 48 kHz session, a stereo track "Tone" with the plug-in on it (FORMAT lv2 or vst3),
--       its first parameter moved to the middle of its range, saved; the session is closed and the
--       interpreter quits.
--   reopen.lua export DIR NAME OUT_DIR PRESET_ID END_SAMPLE
--       the session opened again and exported twice off line (Ardour free-wheels) to
--       OUT_DIR/NAME-1.wav and NAME-2.wav, then closed; the interpreter quits.
--
-- What a user does with a project: make it, save it, open it again later, bounce it twice, quit.
-- Every failure raises a Lua error, which makes the interpreter exit non-zero.

local RATE = 48000
local TRACK = "Tone"

local function start_engine()
	assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
end

local function build(dir, name, format, plugin_id)
	start_engine()
	assert(create_session(dir, name, RATE), "cannot create the session")
	local tracks = Session:new_audio_track(2, 2, nil, 1, TRACK, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	assert(tracks:size() == 1, "no track")
	local track = tracks:front()
	track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)

	local kind = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, kind, "")
	assert(not proc:isnil(), "Ardour does not know the plug-in " .. plugin_id)
	assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in")
	local plugin = proc:to_insert():plugin(0)

	for n = 0, plugin:parameter_count() - 1 do
		local id, ok = plugin:nth_parameter(n, true)
		if ok[2] and plugin:parameter_is_input(id) then
			local _, pd = plugin:get_parameter_descriptor(id, ARDOUR.ParameterDescriptor())
			local value = (pd[2].lower + pd[2].upper) / 2
			assert(ARDOUR.LuaAPI.set_processor_param(proc, n, value), "cannot set a parameter")
			print(string.format("plug-in '%s': '%s' set to %g", plugin:name(), plugin:parameter_label(id), value))
			break
		end
	end

	assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save")
	close_session()
end

local function route_track(track)
	local output = track:output()
	track:input():disconnect_all(nil)
	output:disconnect_all(nil)
	local master = Session:master_out():input()
	for c = 0, 1 do
		assert(output:connect(output:audio(c), master:audio(c):name(), nil) == 0, "cannot reach the master bus")
	end
end

local function export(dir, name, out_dir, preset, end_sample)
	start_engine()
	assert(load_session(dir, name), "cannot load the session")
	local track = Session:route_by_name(TRACK)
	assert(not track:isnil(), "the track is gone")
	assert(not track:nth_plugin(0):isnil(), "the plug-in is gone")
	route_track(track)

	for pass = 1, 2 do
		local job = Session:simple_export()
		assert(job:set_preset(preset), "no export preset " .. preset)
		job:set_folder(out_dir)
		job:set_name(name .. "-" .. pass)
		job:set_range(0, math.tointeger(tonumber(end_sample)))
		assert(job:check_outputs(), "nothing to export")
		assert(job:run_export(), "export " .. pass .. " failed")
		print("exported " .. pass)
	end
	close_session()
end

local mode = arg[1]
if mode == "build" then
	build(arg[2], arg[3], arg[4], arg[5])
elseif mode == "export" then
	export(arg[2], arg[3], arg[4], arg[5], arg[6])
else
	error("usage: reopen.lua build|export ...")
end
print("done " .. mode)
quit()
