-- wrk script: plain GETs of model files, taking the paths of BENCH_PATHS (separated by
-- spaces) in turn. Status errors are counted by wrk itself.
local paths = {}
for path in string.gmatch(os.getenv("BENCH_PATHS") or "", "%S+") do
  table.insert(paths, path)
end
if #paths == 0 then
  error("BENCH_PATHS must name at least one path")
end

local started = 0

-- Each thread starts at another file, so the large and the small ones overlap.
function setup(thread)
  thread:set("first", started % #paths + 1)
  started = started + 1
end

function init(args)
  requests = {}
  for i, path in ipairs(paths) do
    requests[i] = wrk.format("GET", path)
  end
  position = first or 1
end

function request()
  local r = requests[position]
  position = position % #requests + 1
  return r
end
