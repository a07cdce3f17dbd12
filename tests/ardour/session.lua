-- Run by ardour7-lua (Ardour's session engine without its GUI) from export-check.sh.
--
--   session.lua build  DIR NAME FORMAT PLUGIN COUNT SPACE_A INDEX_A [SPACE_B INDEX_B SWITCH_SAMPLE]
--       a new 48 kHz session, a stereo track "Tone" with the plug-in on it, reverb fully wet and
--       Space held at SPACE_A, or automated from SPACE_A to SPACE_B at SWITCH_SAMPLE; saved.
--       INDEX_x is the space's place in the plug-in's catalogue of COUNT spaces.
--   session.lua export DIR NAME OUT_DIR PRESET_ID END_SAMPLE
--       loads the session and exports samples 0..END_SAMPLE of the master bus to OUT_DIR/NAME.wav
--       off line (Ardour free-wheels), then saves and closes.
--
-- Every failure raises a Lua error, which makes ardour7-lua exit non-zero.

local RATE = 48000
local TRACK = "Tone"

local function start_engine()
	-- The dummy backend needs no sound card and runs its cycles on its own clock, or as fast as it
	-- can while an export free-wheels.
	assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
end

local function find_parameter(plugin, label)
	for n = 0, plugin:parameter_count() - 1 do
		local id, ok = plugin:nth_parameter(n, true)
		if ok[2] and plugin:parameter_label(id):lower() == label:lower() then
			local _, pd = plugin:get_parameter_descriptor(id, ARDOUR.ParameterDescriptor())
			return n, id, pd[2]
		end
	end
	error("the plug-in has no parameter '" .. label .. "'")
end

-- The value Ardour uses for space number INDEX of COUNT. LV2 shows the port's own numbers and
-- names them in scale points, which must agree with the catalogue; Ardour shows VST3 parameters
-- normalised, where a choice of COUNT sits at INDEX / (COUNT - 1).
local function space_value(format, pd, label, index, count)
	if format == "vst3" then
		assert(pd.lower == 0 and pd.upper == 1, "the VST3 space parameter is not normalised")
		return index / (count - 1)
	end
	local points = ARDOUR.LuaAPI.desc_scale_points(pd)
	assert(points[label] ~= nil, "no scale point '" .. label .. "'")
	assert(points[label] == index, string.format("'%s' is %g to the plug-in, %d in the catalogue", label, points[label], index))
	return index
end

local function describe(plugin)
	for n = 0, plugin:parameter_count() - 1 do
		local id, ok = plugin:nth_parameter(n, true)
		if not ok[2] then break end
		local _, pd = plugin:get_parameter_descriptor(id, ARDOUR.ParameterDescriptor())
		pd = pd[2]
		print(string.format("parameter %d (control %d) '%s' %g..%g normal %g", n, id,
			plugin:parameter_label(id), pd.lower, pd.upper, pd.normal))
	end
end

-- Ardour connects a new track to the capture ports and the master bus from a thread of its own,
-- maybe after the session was saved; the export pass sets the routing itself so that what plays
-- is the region alone, through the master bus, whatever that thread did.
local function route_track(track)
	track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
	local input, output = track:input(), track:output()
	input:disconnect_all(nil)
	output:disconnect_all(nil)
	local master = Session:master_out():input()
	for c = 0, 1 do
		assert(output:connect(output:audio(c), master:audio(c):name(), nil) == 0, "cannot reach the master bus")
	end
end

local function build(dir, name, format, plugin_id, count, space_a, index_a, space_b, index_b, switch_sample)
	count = math.tointeger(tonumber(count))
	start_engine()
	assert(create_session(dir, name, RATE), "cannot create the session")
	print("block size " .. Session:get_block_size() .. ", rate " .. Session:nominal_sample_rate())

	local tracks = Session:new_audio_track(2, 2, nil, 1, TRACK, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	assert(tracks:size() == 1, "no track")
	local track = tracks:front()
	track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)

	local kind = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	-- Ardour 7 keeps new plug-in automation in beat time by default, where a point one sample
	-- before another rounds onto it; in audio time the switch below is a step at a sample.
	local proc = ARDOUR.LuaAPI.new_plugin_with_time_domain(Session, plugin_id, kind, Temporal.TimeDomain.AudioTime, "")
	assert(not proc:isnil(), "Ardour does not know the plug-in " .. plugin_id)
	assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in")
	local insert = proc:to_insert()
	local plugin = insert:plugin(0)
	print("plug-in '" .. plugin:name() .. "' (" .. plugin:unique_id() .. ")")
	describe(plugin)

	local reverb_n, _, reverb_pd = find_parameter(plugin, "Reverb")
	assert(ARDOUR.LuaAPI.set_processor_param(proc, reverb_n, reverb_pd.upper), "cannot set reverb")

	local space_n, space_id, space_pd = find_parameter(plugin, "Space")
	local a = space_value(format, space_pd, space_a, math.tointeger(tonumber(index_a)), count)
	if space_b == nil or space_b == "" then
		assert(ARDOUR.LuaAPI.set_processor_param(proc, space_n, a), "cannot set space")
		print(string.format("space held at '%s' (%g)", space_a, a))
	else
		local b = space_value(format, space_pd, space_b, math.tointeger(tonumber(index_b)), count)
		local at = math.tointeger(tonumber(switch_sample))
		local control = insert:to_automatable():automation_control(
			Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, space_id), false)
		assert(not control:isnil(), "no automation control for space")
		local list = control:alist()
		-- The point one sample before the switch holds A up to it whatever interpolation Ardour
		-- gives the parameter, so a linear ramp cannot sweep through the spaces in between.
		list:add(Temporal.timepos_t(0), a, false, false)
		list:add(Temporal.timepos_t(at - 1), a, false, false)
		list:add(Temporal.timepos_t(at), b, false, false)
		control:set_automation_state(ARDOUR.AutoState.Play)
		local points = {}
		for event in list:events():iter() do
			points[#points + 1] = string.format("%s=%g", event.when:str(), event.value)
		end
		print(string.format("space automated '%s' (%g) -> '%s' (%g) at sample %d: points %s, interpolation %d, state %d",
			space_a, a, space_b, b, at, table.concat(points, " "), list:interpolation(), control:automation_state()))
		assert(list:size() == 3, "the automation lost a point")
		assert(control:automation_state() == ARDOUR.AutoState.Play, "automation is not playing")
	end

	assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save")
	close_session()
end

local function export(dir, name, out_dir, preset, end_sample)
	start_engine()
	assert(load_session(dir, name), "cannot load the session")
	local track = Session:route_by_name(TRACK)
	assert(not track:isnil(), "the track is gone")
	assert(not track:nth_plugin(0):isnil(), "the plug-in is gone")
	route_track(track)
	print("loaded; free-wheeling before the export: " .. tostring(AudioEngine:freewheeling()))

	local job = Session:simple_export()
	assert(job:set_preset(preset), "no export preset " .. preset)
	job:set_folder(out_dir)
	job:set_name(name)
	job:set_range(0, math.tointeger(tonumber(end_sample)))
	assert(job:check_outputs(), "nothing to export")
	assert(job:run_export(), "the export failed")
	print("exported; free-wheeling after the export: " .. tostring(AudioEngine:freewheeling()))

	assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save")
	close_session()
end

local mode = arg[1]
if mode == "build" then
	build(arg[2], arg[3], arg[4], arg[5], arg[6], arg[7], arg[8], arg[9], arg[10], arg[11])
elseif mode == "export" then
	export(arg[2], arg[3], arg[4], arg[5], arg[6])
else
	error("usage: session.lua build|export ...")
end
print("done " .. mode)
quit()
