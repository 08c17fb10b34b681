-- wrk script of bench/server_bench.sh: POSTs the bodies of a file (one a line) to one path, each
-- wrk thread walking its own part of the file so no two threads send the same body.
--   wrk ... -s bench/server_bench.lua URL -- PATH BODIES_FILE THREADS
local threadCount = 0

function setup(thread)
    thread:set("index", threadCount)
    threadCount = threadCount + 1
end

function init(args)
    path = args[1]
    bodies = {}
    for line in io.lines(args[2]) do
        bodies[#bodies + 1] = line
    end
    local threads = tonumber(args[3])
    next = math.floor(#bodies * index / threads)
    headers = { ["Content-Type"] = "application/x-www-form-urlencoded" }
end

function request()
    next = next % #bodies + 1
    return wrk.format("POST", path, headers, bodies[next])
end
