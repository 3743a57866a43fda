# The front door: `make run` starts the MCP server, `make test` runs every test.
.PHONY: run test build bench fuzz lint deps clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release

run: build
	@exec build/release/zindlebot-mcp serve

test: deps
	@cmake --preset test >/dev/null
	@cmake --build --preset test
	@ctest --preset test

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench
	@bash bench/run

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@bash fuzz/run

lint: deps
	@cmake --preset test >/dev/null
	@bash scripts/lint

clean:
	rm -rf build
