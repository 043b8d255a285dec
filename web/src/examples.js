// Scripts from docs/language.md, for the page's example menu.
export const examples = [
  {
    name: "A first script",
    source: `var count = 0;

function add(a, b) {
  return a + b;
}

on "click" {
  count = add(count, 1);
}
`,
  },
  {
    name: "while",
    source: `var i = 0;
while (i < 10) {
  i = i + 1;
  if (i == 3) continue;
  if (i == 8) break;
}
`,
  },
  {
    name: "switch",
    source: `var mode = 2;
var speed;
switch (mode) {
  case 1:
    speed = 10;
    break;
  case 2:
  case 3:
    speed = 20;
    break;
  default:
    speed = 0;
}
`,
  },
  {
    name: "Functions",
    source: `function clamp(value, low, var high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

var c = clamp(15, 0, 10);
`,
  },
  {
    name: "Event handlers",
    source: `var clicks = 0;

on "click" {
  var now = clicks + 1;
  clicks = now;
  if (clicks > 10) return;
  ring();
}

on "click" clicks = 0;

function ring() { }
`,
  },
  {
    name: "External functions",
    source: `external "user32.dll" long MessageBoxA(long, string text, string caption, long);
external "libc.so.6" cdecl int puts(string);
external "engine.dll" Beep();

MessageBoxA(0, "Hello", "Greeting", 0);
puts("done");
Beep();
`,
  },
];
