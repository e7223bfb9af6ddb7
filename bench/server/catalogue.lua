-- wrk script: the catalogue request as the application sends it, a GET of /Apps/qvlme.php
-- with the login in the query. An answer counts as good only when it is a JSON array with at
-- least one entry: a refused login also answers 200, with "[]".
local company = os.getenv("BENCH_COMPANY")
local user = os.getenv("BENCH_USER")
local password = os.getenv("BENCH_PASSWORD")
if not company or not user or not password then
  error("BENCH_COMPANY, BENCH_USER and BENCH_PASSWORD must be set")
end

local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  good = 0
  bad = 0
  prepared = wrk.format("GET", "/Apps/qvlme.php?company=" .. company .. "&user=" .. user ..
                        "&password=" .. password)
end

function request()
  return prepared
end

function response(status, headers, body)
  if status == 200 and body:sub(1, 2) == "[{" then
    good = good + 1
  else
    bad = bad + 1
  end
end

function done(summary, latency, requests)
  local g, b = 0, 0
  for _, thread in ipairs(threads) do
    g = g + thread:get("good")
    b = b + thread:get("bad")
  end
  io.write(string.format("Catalogue answers: %d good, %d bad\n", g, b))
end
