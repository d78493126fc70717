// The script runtime: evaluated in every script's engine before the script.
// Its first half gives scripts (above all the JavaScript that the VB-style
// translator writes) the small part of the .NET and VB runtime they use;
// its second half the VB functions, the script objects that reach the
// program through the global __api, and a read-only XML document class.
// Members added to built-in prototypes are not enumerable.

// ---- Helpers that translated code calls ----
function __hide(o, n, v) {
  Object.defineProperty(o, n, { value: v, writable: true, configurable: true, enumerable: false });
}
function __prop(o, n, g) {
  Object.defineProperty(o, n, { get: g, configurable: true, enumerable: false });
}
function __ic(c) {
  return c === true || (c !== null && typeof c === "object" && !!c.__ignoreCase);
}
function __str(v) {
  if (v === null || v === undefined) return "";
  if (v === true) return "True";
  if (v === false) return "False";
  return String(v);
}
function __cat() {
  var s = "";
  for (var i = 0; i < arguments.length; i++) s += __str(arguments[i]);
  return s;
}
function __coalesce(a, b) { return a === null || a === undefined ? b : a; }
function __exc(e) { return e instanceof Error ? e : new Error(__str(e)); }
function __nullRef() { return new Error("Object reference not set to an instance of an object"); }
function __range(i, n) {
  if (typeof i === "number" && Math.floor(i) === i && i >= 0 && i < n) return i;
  throw new Error("Index was outside the bounds of the array: " + i);
}
function __each(o) {
  if (o === null || o === undefined) throw __nullRef();
  if (typeof o[Symbol.iterator] === "function") return o;
  throw new Error("For Each: the value is not a collection");
}
function __arr(o) {
  if (o === null || o === undefined) return [];
  if (Array.isArray(o)) return o;
  if (o.__arr) return o.__arr;
  if (typeof o !== "string" && typeof o[Symbol.iterator] === "function") return Array.from(o);
  return [o];
}
function __item(o) {
  var a = Array.prototype.slice.call(arguments, 1);
  if (o === null || o === undefined) throw __nullRef();
  if (typeof o === "function") return o.apply(null, a);
  if (typeof o === "string") return o.charAt(__range(a[0], o.length));
  if (Array.isArray(o)) return o[__range(a[0], o.length)];
  if (typeof o.Item === "function") return o.Item.apply(o, a);
  return o[a[0]];
}
function __setItem(o, a, v) {
  if (o === null || o === undefined) throw __nullRef();
  if (typeof o.__set === "function") { o.__set(a[0], v); return; }
  if (Array.isArray(o)) { o[__range(a[0], o.length)] = v; return; }
  o[a[0]] = v;
}
function __newArray(n, v) {
  var a = [];
  for (var i = 0; i < n; i++) a.push(v === undefined ? null : v);
  return a;
}
function __from(o, items) {
  for (var i = 0; i < items.length; i++) {
    if (o.__dict) o.Add(items[i][0], items[i][1]); else o.Add(items[i]);
  }
  return o;
}
function __num(v) {
  if (typeof v === "number") return v;
  if (v === true) return -1;
  if (v === false || v === null || v === undefined) return 0;
  var s = String(v).trim().replace(",", ".");
  var n = s === "" ? NaN : Number(s);
  if (isNaN(n)) throw new Error("Conversion from string \"" + v + "\" to a number is not valid");
  return n;
}
function __even(n) {
  var f = Math.floor(n), d = n - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return f % 2 === 0 ? f : f + 1;
}
// VB's integer division: both operands rounded to integers, the quotient
// truncated towards zero.
function __idiv(a, b) {
  var x = __even(__num(a)), y = __even(__num(b));
  if (y === 0) throw new Error("Attempted to divide by zero.");
  return Math.trunc(x / y);
}
function __intType(min, max) {
  var t = { MinValue: min, MaxValue: max };
  t.TryParse = function (s, set) {
    var ok = (typeof s === "number" && Math.floor(s) === s) || /^\s*[+-]?\d+\s*$/.test(__str(s));
    var v = ok ? Number(s) : 0;
    if (ok && (v < min || v > max)) { ok = false; v = 0; }
    if (typeof set === "function") set(v);
    return ok;
  };
  t.Parse = function (s) {
    var v;
    if (!t.TryParse(s, function (x) { v = x; }))
      throw new Error("Input string was not in a correct format: " + __str(s));
    return v;
  };
  return t;
}
function __ctype(v, t) {
  switch (t) {
    case "integer": case "long": case "short": case "byte":
    case "int16": case "int32": case "int64": return CInt(v);
    case "double": case "single": case "decimal": return CDbl(v);
    case "string": return CStr(v);
    case "boolean": return CBool(v);
  }
  return v;
}
function __group(digits) {
  var out = "";
  for (var i = 0; i < digits.length; i++) {
    if (i > 0 && (digits.length - i) % 3 === 0) out += ",";
    out += digits.charAt(i);
  }
  return out;
}
function __fmt(v, f) {
  if (v instanceof Date) return __dateFmt(v, f);
  if (typeof v !== "number" || f === undefined || f === null || f === "") return __str(v);
  f = String(f);
  var a = Math.abs(v), neg = v < 0, m = /^([FfNnDdXxPp])(\d*)$/.exec(f);
  if (m) {
    var k = m[1].toUpperCase();
    var p = m[2] === "" ? (k === "D" || k === "X" ? 0 : 2) : parseInt(m[2], 10);
    var s;
    if (k === "X") {
      s = Math.round(a).toString(16);
      s = m[1] === "X" ? s.toUpperCase() : s.toLowerCase();
      while (s.length < p) s = "0" + s;
      return s;
    }
    if (k === "D") {
      s = String(Math.round(a));
      while (s.length < p) s = "0" + s;
      return (neg ? "-" : "") + s;
    }
    if (k === "P") return (neg ? "-" : "") + (a * 100).toFixed(p) + "%";
    s = a.toFixed(p);
    if (k === "N") { var parts = s.split("."); parts[0] = __group(parts[0]); s = parts.join("."); }
    return (neg ? "-" : "") + s;
  }
  var dot = f.indexOf(".");
  var head = dot < 0 ? f : f.substring(0, dot), tail = dot < 0 ? "" : f.substring(dot + 1);
  var decimals = (tail.match(/[0#]/g) || []).length, required = (tail.match(/0/g) || []).length;
  var minInt = (head.match(/0/g) || []).length;
  var out = a.toFixed(decimals), ip = out, dp = "";
  if (out.indexOf(".") >= 0) { ip = out.split(".")[0]; dp = out.split(".")[1]; }
  while (ip.length < minInt) ip = "0" + ip;
  if (minInt === 0 && ip === "0") ip = "";
  while (dp.length > required && dp.charAt(dp.length - 1) === "0") dp = dp.substring(0, dp.length - 1);
  if (head.indexOf(",") >= 0) ip = __group(ip);
  var r = dp.length ? ip + "." + dp : ip;
  if (r === "") r = "0";
  if (neg && /[1-9]/.test(r)) r = "-" + r;
  return r;
}
function __pad2(n) { return (n < 10 ? "0" : "") + n; }
function __dateFmt(d, f) {
  if (f === undefined || f === null || f === "") f = "dd.MM.yyyy HH:mm:ss";
  f = String(f);
  var h12 = d.getHours() % 12 === 0 ? 12 : d.getHours() % 12, ms = d.getMilliseconds();
  var tokens = [
    ["yyyy", function () { return String(d.getFullYear()); }],
    ["yy", function () { return __pad2(d.getFullYear() % 100); }],
    ["MM", function () { return __pad2(d.getMonth() + 1); }],
    ["M", function () { return String(d.getMonth() + 1); }],
    ["dd", function () { return __pad2(d.getDate()); }],
    ["d", function () { return String(d.getDate()); }],
    ["HH", function () { return __pad2(d.getHours()); }],
    ["H", function () { return String(d.getHours()); }],
    ["hh", function () { return __pad2(h12); }],
    ["h", function () { return String(h12); }],
    ["mm", function () { return __pad2(d.getMinutes()); }],
    ["m", function () { return String(d.getMinutes()); }],
    ["ss", function () { return __pad2(d.getSeconds()); }],
    ["s", function () { return String(d.getSeconds()); }],
    ["fff", function () { return ("00" + ms).slice(-3); }],
    ["ff", function () { return __pad2(Math.floor(ms / 10)); }],
    ["f", function () { return String(Math.floor(ms / 100)); }],
    ["tt", function () { return d.getHours() < 12 ? "AM" : "PM"; }]
  ];
  var out = "";
  for (var i = 0; i < f.length;) {
    var hit = false;
    for (var k = 0; k < tokens.length; k++) {
      if (f.substr(i, tokens[k][0].length) === tokens[k][0]) {
        out += tokens[k][1]();
        i += tokens[k][0].length;
        hit = true;
        break;
      }
    }
    if (!hit) out += f.charAt(i++);
  }
  return out;
}

// ---- Collections ----
function __list(arr) {
  var c = function (i) { return c.Item(i); };
  c.__arr = arr;
  c.Item = c.item = function (i) { return arr[__range(i, arr.length)]; };
  __prop(c, "Count", function () { return arr.length; });
  __prop(c, "Length", function () { return arr.length; });
  try { __prop(c, "length", function () { return arr.length; }); } catch (e) {}
  c[Symbol.iterator] = function () { return arr[Symbol.iterator](); };
  c.forEach = function (cb) { arr.forEach(cb); };
  c.map = function (cb) { return arr.map(cb); };
  c.ToArray = function () { return arr.slice(); };
  c.ToString = function () { return "Collection (" + arr.length + ")"; };
  for (var i = 0; i < arr.length; i++) c[i] = arr[i];
  return c;
}
function List(init) {
  var arr = init === null || init === undefined || typeof init === "number" ? [] : __arr(init).slice();
  var l = function (i) { return l.Item(i); };
  l.__arr = arr;
  l.Item = l.item = function (i) { return arr[__range(i, arr.length)]; };
  l.__set = function (i, v) { arr[__range(i, arr.length)] = v; };
  l.Add = function (v) { arr.push(v); };
  l.AddRange = function (o) { var a = __arr(o); for (var i = 0; i < a.length; i++) arr.push(a[i]); };
  l.Insert = function (i, v) { arr.splice(i, 0, v); };
  l.Remove = function (v) { var i = arr.indexOf(v); if (i < 0) return false; arr.splice(i, 1); return true; };
  l.RemoveAt = function (i) { arr.splice(__range(i, arr.length), 1); };
  l.Clear = function () { arr.length = 0; };
  l.Contains = function (v) { return arr.indexOf(v) >= 0; };
  l.IndexOf = function (v) { return arr.indexOf(v); };
  l.Sort = function () { arr.sort(function (a, b) { return a < b ? -1 : a > b ? 1 : 0; }); };
  l.Reverse = function () { arr.reverse(); };
  l.ToArray = function () { return arr.slice(); };
  l.ToString = function () { return "List (" + arr.length + ")"; };
  __prop(l, "Count", function () { return arr.length; });
  l[Symbol.iterator] = function () { return arr.slice()[Symbol.iterator](); };
  l.forEach = function (cb) { arr.forEach(cb); };
  return l;
}
var ArrayList = List;
function Dictionary(cmp) {
  var ic = __ic(cmp), entries = [];
  function norm(k) {
    if (k === null || k === undefined) throw new Error("Dictionary: the key is Nothing");
    return ic && typeof k === "string" ? k.toUpperCase() : k;
  }
  function find(k) {
    var n = norm(k);
    for (var i = 0; i < entries.length; i++) if (norm(entries[i].Key) === n) return i;
    return -1;
  }
  var d = function (k) { return d.Item(k); };
  d.__dict = true;
  d.Item = d.item = function (k) {
    var i = find(k);
    if (i < 0) throw new Error("The given key was not present in the dictionary: " + k);
    return entries[i].Value;
  };
  d.__set = function (k, v) { var i = find(k); if (i < 0) entries.push({ Key: k, Value: v }); else entries[i].Value = v; };
  d.Add = function (k, v) {
    if (find(k) >= 0) throw new Error("An item with the same key has already been added: " + k);
    entries.push({ Key: k, Value: v });
  };
  d.ContainsKey = d.Contains = function (k) { return find(k) >= 0; };
  d.ContainsValue = function (v) { for (var i = 0; i < entries.length; i++) if (entries[i].Value === v) return true; return false; };
  d.TryGetValue = function (k, set) {
    var i = find(k);
    if (typeof set === "function") set(i < 0 ? null : entries[i].Value);
    return i >= 0;
  };
  d.Remove = function (k) { var i = find(k); if (i < 0) return false; entries.splice(i, 1); return true; };
  d.Clear = function () { entries.length = 0; };
  d.ToString = function () { return "Dictionary (" + entries.length + ")"; };
  __prop(d, "Count", function () { return entries.length; });
  __prop(d, "Keys", function () { return __list(entries.map(function (e) { return e.Key; })); });
  __prop(d, "Values", function () { return __list(entries.map(function (e) { return e.Value; })); });
  d[Symbol.iterator] = function () { return entries.slice()[Symbol.iterator](); };
  return d;
}
var Hashtable = Dictionary;
var StringComparison = {
  Ordinal: { __ignoreCase: false }, CurrentCulture: { __ignoreCase: false },
  InvariantCulture: { __ignoreCase: false }, OrdinalIgnoreCase: { __ignoreCase: true },
  CurrentCultureIgnoreCase: { __ignoreCase: true }, InvariantCultureIgnoreCase: { __ignoreCase: true }
};
var StringComparer = StringComparison;
var StringSplitOptions = { None: { __splitOpt: 0 }, RemoveEmptyEntries: { __splitOpt: 1 } };

// ---- Numbers and conversions ----
var Integer = __intType(-2147483648, 2147483647), Int32 = Integer;
var Long = __intType(-9007199254740991, 9007199254740991), Int64 = Long;
var Short = __intType(-32768, 32767), Int16 = Short;
var Byte = __intType(0, 255);
var Double = {
  MinValue: -Number.MAX_VALUE, MaxValue: Number.MAX_VALUE, NaN: NaN,
  IsNaN: function (v) { return isNaN(v); },
  TryParse: function (s, set) {
    var t = __str(s).trim().replace(",", ".");
    var ok = typeof s === "number" || /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t);
    var v = ok ? (typeof s === "number" ? s : Number(t)) : 0;
    if (typeof set === "function") set(v);
    return ok;
  },
  Parse: function (s) {
    var v;
    if (!Double.TryParse(s, function (x) { v = x; }))
      throw new Error("Input string was not in a correct format: " + __str(s));
    return v;
  }
};
var Single = Double, Decimal = Double;
Boolean.TryParse = function (s, set) {
  var t = __str(s).trim().toLowerCase(), ok = t === "true" || t === "false";
  if (typeof set === "function") set(t === "true");
  return ok;
};
Boolean.Parse = function (s) {
  var v;
  if (!Boolean.TryParse(s, function (x) { v = x; }))
    throw new Error("String was not recognized as a valid Boolean: " + __str(s));
  return v;
};
function CInt(v) { return __even(__num(v)); }
var CLng = CInt, CShort = CInt, CByte = CInt;
function CDbl(v) { return __num(v); }
var CSng = CDbl, CDec = CDbl;
function CStr(v) { return __str(v); }
var Str = CStr;
function CBool(v) {
  if (typeof v === "string") {
    var t = v.trim().toLowerCase();
    if (t === "true") return true;
    if (t === "false") return false;
    return __num(v) !== 0;
  }
  return !!v;
}
function CObj(v) { return v; }
function CDate(v) { return v instanceof Date ? v : DateTime.Parse(v); }
var Convert = {
  ToInt32: CInt, ToInt16: CInt, ToInt64: CInt, ToDouble: CDbl, ToSingle: CDbl,
  ToDecimal: CDbl, ToString: CStr, ToBoolean: CBool
};
function Val(v) {
  var m = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/.exec(__str(v));
  return m ? Number(m[0]) : 0;
}

// ---- Object, error and exception members ----
__hide(Object.prototype, "ToString", function (f) {
  if (this instanceof Date) return __dateFmt(this, f);
  var v = this.valueOf();
  return f === undefined ? __str(v) : __fmt(v, f);
});
__hide(Object.prototype, "Equals", function (o) {
  var a = this.valueOf(), b = o === null || o === undefined ? o : o.valueOf();
  return a === b;
});
__prop(Error.prototype, "Message", function () { return this.message; });
__prop(Error.prototype, "StackTrace", function () { return this.stack || ""; });
__prop(Error.prototype, "InnerException", function () { return null; });
function Exception(m) { return new Error(m === undefined ? "Exception" : __str(m)); }
var ApplicationException = Exception, ArgumentException = Exception;
var InvalidOperationException = Exception, FormatException = Exception;

// ---- Strings ----
var SP = String.prototype;
__prop(SP, "Length", function () { return this.length; });
__hide(SP, "StartsWith", function (v, c) {
  var s = __str(v), h = this.substring(0, s.length);
  return __ic(c) ? h.toUpperCase() === s.toUpperCase() : h === s;
});
__hide(SP, "EndsWith", function (v, c) {
  var s = __str(v);
  if (s.length > this.length) return false;
  var t = this.substring(this.length - s.length);
  return __ic(c) ? t.toUpperCase() === s.toUpperCase() : t === s;
});
__hide(SP, "IndexOf", function (v, a, b) {
  var start = 0, c = a;
  if (typeof a === "number") { start = a; c = b; }
  var s = String(this), t = __str(v);
  if (__ic(c)) { s = s.toUpperCase(); t = t.toUpperCase(); }
  return s.indexOf(t, start);
});
__hide(SP, "Contains", function (v, c) { return this.IndexOf(v, c) !== -1; });
__hide(SP, "Equals", function (v, c) {
  if (typeof v !== "string") return false;
  return __ic(c) ? this.toUpperCase() === v.toUpperCase() : String(this) === v;
});
__hide(SP, "LastIndexOf", function (v, a) {
  if (__ic(a)) return this.toUpperCase().lastIndexOf(__str(v).toUpperCase());
  if (typeof a === "number") return this.lastIndexOf(__str(v), a);
  return this.lastIndexOf(__str(v));
});
__hide(SP, "Substring", function (i, n) {
  if (i < 0 || i > this.length || (n !== undefined && (n < 0 || i + n > this.length)))
    throw new Error("Substring: index and length must refer to a location within the string");
  return n === undefined ? this.substring(i) : this.substr(i, n);
});
__hide(SP, "ToUpper", function () { return this.toUpperCase(); });
__hide(SP, "ToLower", function () { return this.toLowerCase(); });
__hide(SP, "ToUpperInvariant", function () { return this.toUpperCase(); });
__hide(SP, "ToLowerInvariant", function () { return this.toLowerCase(); });
function __trimChars(args) {
  var chars = [];
  for (var i = 0; i < args.length; i++) {
    var a = args[i];
    if (Array.isArray(a)) chars = chars.concat(a.map(__str)); else chars.push(__str(a));
  }
  return chars.join("");
}
function __trim(s, chars, start, end) {
  var isTrim = chars === "" ? function (c) { return /\s/.test(c); } : function (c) { return chars.indexOf(c) >= 0; };
  var a = 0, b = s.length;
  if (start) while (a < b && isTrim(s.charAt(a))) a++;
  if (end) while (b > a && isTrim(s.charAt(b - 1))) b--;
  return s.substring(a, b);
}
__hide(SP, "Trim", function () { return __trim(String(this), __trimChars(arguments), true, true); });
__hide(SP, "TrimStart", function () { return __trim(String(this), __trimChars(arguments), true, false); });
__hide(SP, "TrimEnd", function () { return __trim(String(this), __trimChars(arguments), false, true); });
__hide(SP, "Replace", function (a, b) {
  var f = __str(a);
  if (f === "") throw new Error("Replace: the text to find is empty");
  return this.split(f).join(__str(b));
});
__hide(SP, "Split", function () {
  var seps = [], remove = false;
  for (var i = 0; i < arguments.length; i++) {
    var a = arguments[i];
    if (a !== null && typeof a === "object" && a.__splitOpt !== undefined) remove = a.__splitOpt === 1;
    else if (Array.isArray(a)) a.forEach(function (x) { if (__str(x) !== "") seps.push(__str(x)); });
    else if (typeof a === "string" && a !== "") seps.push(a);
  }
  var pieces;
  if (seps.length === 0) pieces = this.split(/\s/);
  else {
    pieces = [];
    var s = String(this), cur = "", k = 0;
    while (k < s.length) {
      var hit = null;
      for (var j = 0; j < seps.length; j++) if (s.substr(k, seps[j].length) === seps[j]) { hit = seps[j]; break; }
      if (hit !== null) { pieces.push(cur); cur = ""; k += hit.length; } else cur += s.charAt(k++);
    }
    pieces.push(cur);
  }
  return remove ? pieces.filter(function (p) { return p !== ""; }) : pieces;
});
__hide(SP, "PadLeft", function (n, c) {
  var s = String(this), p = c === undefined ? " " : __str(c);
  while (s.length < n) s = p + s;
  return s;
});
__hide(SP, "PadRight", function (n, c) {
  var s = String(this), p = c === undefined ? " " : __str(c);
  while (s.length < n) s = s + p;
  return s;
});
__hide(SP, "Insert", function (i, v) { return this.substring(0, i) + __str(v) + this.substring(i); });
__hide(SP, "Remove", function (i, n) {
  return n === undefined ? this.substring(0, i) : this.substring(0, i) + this.substring(i + n);
});
__hide(SP, "Chars", function (i) { return this.charAt(__range(i, this.length)); });
__hide(SP, "ToCharArray", function () { return this.split(""); });
__hide(SP, "CompareTo", function (v) { return String.Compare(String(this), v); });
String.Empty = "";
String.IsNullOrEmpty = function (s) { return s === null || s === undefined || s === ""; };
String.IsNullOrWhiteSpace = function (s) { return s === null || s === undefined || String(s).trim() === ""; };
String.Compare = function (a, b, c) {
  var x = __str(a), y = __str(b);
  if (__ic(c)) { x = x.toUpperCase(); y = y.toUpperCase(); }
  return x < y ? -1 : x > y ? 1 : 0;
};
String.Equals = function (a, b, c) {
  if ((a === null || a === undefined) && (b === null || b === undefined)) return true;
  return typeof b === "string" && String.Compare(a, b, c) === 0;
};
String.Concat = function () {
  var s = "";
  for (var i = 0; i < arguments.length; i++) __arr(arguments[i]).forEach(function (x) { s += __str(x); });
  return s;
};
String.Join = function (sep) {
  var items = arguments.length === 2 ? __arr(arguments[1]) : Array.prototype.slice.call(arguments, 1);
  return items.map(__str).join(__str(sep));
};
String.Format = function (f) {
  var args = arguments.length === 2 && Array.isArray(arguments[1]) ? arguments[1]
                                                                   : Array.prototype.slice.call(arguments, 1);
  return __str(f).replace(/\{\{|\}\}|\{(\d+)(?:,\s*(-?\d+))?(?::([^}]*))?\}/g, function (m, i, w, fm) {
    if (m === "{{") return "{";
    if (m === "}}") return "}";
    var v = args[parseInt(i, 10)];
    var s = fm !== undefined ? __fmt(v, fm) : __str(v);
    if (w !== undefined) {
      var width = parseInt(w, 10);
      while (s.length < Math.abs(width)) s = width > 0 ? " " + s : s + " ";
    }
    return s;
  });
};
function StringBuilder(s) {
  this.__s = __str(s);
}
StringBuilder.prototype.Append = function (v) { this.__s += __str(v); return this; };
StringBuilder.prototype.AppendLine = function (v) { this.__s += __str(v) + "\r\n"; return this; };
StringBuilder.prototype.AppendFormat = function () { this.__s += String.Format.apply(null, arguments); return this; };
StringBuilder.prototype.Clear = function () { this.__s = ""; return this; };
StringBuilder.prototype.ToString = function () { return this.__s; };
__prop(StringBuilder.prototype, "Length", function () { return this.__s.length; });

// ---- Arrays ----
var AP = Array.prototype;
__prop(AP, "Length", function () { return this.length; });
__prop(AP, "Count", function () { return this.length; });
__hide(AP, "Contains", function (v) { return this.indexOf(v) >= 0; });
__hide(AP, "GetUpperBound", function () { return this.length - 1; });
__hide(AP, "GetLength", function () { return this.length; });
__hide(AP, "ToArray", function () { return this.slice(); });
__hide(AP, "ToList", function () { return new List(this); });
__hide(AP, "ToString", function () { return "Array (" + this.length + ")"; });
Array.IndexOf = function (a, v) { return __arr(a).indexOf(v); };

// ---- Math ----
Math.Max = Math.max; Math.Min = Math.min; Math.Abs = Math.abs; Math.Floor = Math.floor;
Math.Ceiling = Math.ceil; Math.Truncate = Math.trunc; Math.Sqrt = Math.sqrt; Math.Pow = Math.pow;
Math.Sign = Math.sign; Math.Sin = Math.sin; Math.Cos = Math.cos; Math.Tan = Math.tan;
Math.Atan = Math.atan; Math.Atan2 = Math.atan2; Math.Log = Math.log; Math.Log10 = Math.log10;
Math.Exp = Math.exp;
Math.Round = function (v, d) {
  var k = Math.pow(10, d || 0);
  return __even(Number((v * k).toPrecision(15))) / k;
};

// ---- Dates and durations ----
function DateTime(y, mo, d, h, mi, s, ms) {
  return new Date(y, (mo === undefined ? 1 : mo) - 1, d === undefined ? 1 : d, h || 0, mi || 0, s || 0, ms || 0);
}
__prop(DateTime, "Now", function () { return new Date(); });
__prop(DateTime, "UtcNow", function () {
  var d = new Date();
  return new Date(d.getTime() + d.getTimezoneOffset() * 60000);
});
__prop(DateTime, "Today", function () { var d = new Date(); d.setHours(0, 0, 0, 0); return d; });
DateTime.Parse = function (s) {
  var d = new Date(__str(s));
  if (isNaN(d.getTime())) throw new Error("String was not recognized as a valid DateTime: " + __str(s));
  return d;
};
var DP = Date.prototype;
__prop(DP, "Year", function () { return this.getFullYear(); });
__prop(DP, "Month", function () { return this.getMonth() + 1; });
__prop(DP, "Day", function () { return this.getDate(); });
__prop(DP, "Hour", function () { return this.getHours(); });
__prop(DP, "Minute", function () { return this.getMinutes(); });
__prop(DP, "Second", function () { return this.getSeconds(); });
__prop(DP, "Millisecond", function () { return this.getMilliseconds(); });
__prop(DP, "DayOfWeek", function () { return this.getDay(); });
__prop(DP, "Ticks", function () { return this.getTime() * 10000; });
__prop(DP, "TimeOfDay", function () {
  var m = new Date(this.getTime()); m.setHours(0, 0, 0, 0);
  return this.getTime() - m.getTime();
});
[["AddMilliseconds", 1], ["AddSeconds", 1000], ["AddMinutes", 60000], ["AddHours", 3600000], ["AddDays", 86400000]]
  .forEach(function (p) { __hide(DP, p[0], function (v) { return new Date(this.getTime() + v * p[1]); }); });
__hide(DP, "Subtract", function (o) {
  return o instanceof Date ? this.getTime() - o.getTime() : new Date(this.getTime() - o);
});
__hide(DP, "ToShortTimeString", function () { return __dateFmt(this, "HH:mm"); });
__hide(DP, "ToLongTimeString", function () { return __dateFmt(this, "HH:mm:ss"); });
__hide(DP, "ToShortDateString", function () { return __dateFmt(this, "dd.MM.yyyy"); });
__hide(DP, "ToLongDateString", function () { return __dateFmt(this, "dd.MM.yyyy"); });
var NP = Number.prototype;
[["TotalMilliseconds", 1], ["TotalSeconds", 1000], ["TotalMinutes", 60000], ["TotalHours", 3600000], ["TotalDays", 86400000]]
  .forEach(function (p) { __prop(NP, p[0], function () { return this / p[1]; }); });
var TimeSpan = {
  FromMilliseconds: function (v) { return v; },
  FromSeconds: function (v) { return v * 1000; },
  FromMinutes: function (v) { return v * 60000; },
  FromHours: function (v) { return v * 3600000; }
};
function Random() {}
Random.prototype.Next = function (a, b) {
  if (a === undefined) return Math.floor(Math.random() * 2147483647);
  if (b === undefined) return Math.floor(Math.random() * a);
  return a + Math.floor(Math.random() * (b - a));
};
Random.prototype.NextDouble = function () { return Math.random(); };

// ---- VB constants and functions ----
var vbCrLf = "\r\n", vbNewLine = "\r\n", vbCr = "\r", vbLf = "\n", vbTab = "\t", vbNullString = "";
function Len(s) { return __str(s).length; }
function Left(s, n) { return __str(s).substring(0, n); }
function Right(s, n) { s = __str(s); return n >= s.length ? s : s.substring(s.length - n); }
function Mid(s, start, n) { s = __str(s); return n === undefined ? s.substring(start - 1) : s.substr(start - 1, n); }
function UCase(s) { return __str(s).toUpperCase(); }
function LCase(s) { return __str(s).toLowerCase(); }
function Trim(s) { return __str(s).replace(/^ +| +$/g, ""); }
function LTrim(s) { return __str(s).replace(/^ +/, ""); }
function RTrim(s) { return __str(s).replace(/ +$/, ""); }
function InStr(a, b, c) {
  if (typeof a === "number" && c !== undefined) return __str(b).indexOf(__str(c), a - 1) + 1;
  return __str(a).indexOf(__str(b)) + 1;
}
function InStrRev(s, v) { return __str(s).lastIndexOf(__str(v)) + 1; }
function Replace(s, a, b) { return __str(s).Replace(a, b); }
function Split(s, d) { return __str(s).split(d === undefined ? " " : __str(d)); }
function Join(a, d) { return __arr(a).map(__str).join(d === undefined ? " " : __str(d)); }
function StrReverse(s) { return __str(s).split("").reverse().join(""); }
function Space(n) { var s = ""; for (var i = 0; i < n; i++) s += " "; return s; }
function IsNumeric(v) { return typeof v === "number" || (typeof v === "string" && Double.TryParse(v)); }
function IsNothing(v) { return v === null || v === undefined; }
function IIf(c, a, b) { return c ? a : b; }
function Int(v) { return Math.floor(__num(v)); }
function Fix(v) { return Math.trunc(__num(v)); }
function Rnd() { return Math.random(); }
function Randomize() {}
function Chr(n) { return String.fromCharCode(n); }
var ChrW = Chr;
function Asc(s) { s = __str(s); return s === "" ? 0 : s.charCodeAt(0); }
var AscW = Asc;
function UBound(a) { return __arr(a).length - 1; }
function LBound() { return 0; }
function Hex(n) { return Math.round(__num(n)).toString(16).toUpperCase(); }
function Format(v, f) { return __fmt(v, f); }

// ---- Script objects ----
var API = {
  Function: function () { __api.Function.apply(__api, arguments); },
  XML: function () { return __api.XML(); }
};
function Sleep(ms) { __api.Sleep(ms | 0); }
function __line(args) {
  return args.length > 1 ? String.Format.apply(null, args) : __str(args[0]);
}
var Console = {
  WriteLine: function () { __api.print(__line(arguments)); },
  Write: function () { __api.print(__line(arguments)); }
};
var console = {};
console.log = console.error = console.warn = console.info = function () {
  var parts = [];
  for (var i = 0; i < arguments.length; i++) parts.push(String(arguments[i]));
  __api.print(parts.join(" "));
};
function MsgBox(s) { __api.print(__str(s)); }
var Input = {
  Find: function (r) {
    var o = __api.findInput(String(r));
    if (o === null || o === undefined) return null;
    o.Text = function (f) { var v = o.fields ? o.fields[f] : undefined; return v ? v : ""; };
    return o;
  }
};
var Dynamic = { Value: function (n) { return __api.dynamicValue(n | 0); } };
var Thread = { Sleep: Sleep };
var Threading = { Thread: Thread };
var Environment = { NewLine: "\r\n" };
__prop(Environment, "TickCount", function () { return Date.now(); });

// ---- XML documents ----
function __xmlAttr(name, value) {
  return { Name: name, LocalName: name, Value: value, InnerText: value };
}
function XmlDocument() {
  this.xml = "";
  this.__h = 0;
  this.__nodes = {};
  this.__i = null;
  this.XmlResolver = null;
  this.PreserveWhitespace = false;
}
XmlDocument.prototype.__call = function (fn, a, b) {
  if (!this.__h) return null;
  var r = __api[fn](this.__h, a, b);
  if (r === null || r === undefined) {
    // The run released the document to make room: read the text again,
    // which numbers its nodes the same way.
    this.__h = __api.xmlParse(this.xml);
    if (!this.__h) return null;
    r = __api[fn](this.__h, a, b);
  }
  return r;
};
XmlDocument.prototype.LoadXml = function (x) {
  if (this.__h) __api.xmlFree(this.__h);
  this.xml = __str(x);
  this.__nodes = {};
  this.__i = null;
  this.__h = __api.xmlParse(this.xml);
  if (!this.__h) throw new Error("XmlDocument.LoadXml: the text is not well-formed XML");
};
XmlDocument.prototype.__node = function (id) {
  if (id === null || id === undefined || id < 0) return null;
  if (id === 0) return this;
  var n = this.__nodes[id];
  if (!n) n = this.__nodes[id] = new __XmlNode(this, id);
  return n;
};
XmlDocument.prototype.__id = 0;
function __XmlNode(doc, id) {
  this.__doc = doc;
  this.__id = id;
  this.__i = null;
}
// Members shared by documents and nodes.
function __xmlMembers(P, docOf) {
  P.__info = function () {
    if (!this.__i) {
      var r = docOf(this).__call("xmlInfo", this.__id);
      this.__i = r === null || r === undefined ? {} : r;
    }
    return this.__i;
  };
  P.__sel = function (path) {
    var doc = docOf(this);
    var r = doc.__call("xmlSelect", this.__id, __str(path)) || [];
    var out = [];
    for (var i = 0; i < r.length; i++)
      out.push(typeof r[i] === "number" ? doc.__node(r[i]) : __xmlAttr("", r[i]));
    return out;
  };
  P.SelectSingleNode = function (p) { var r = this.__sel(p); return r.length ? r[0] : null; };
  P.SelectNodes = function (p) { return __list(this.__sel(p)); };
  P.Item = function (n) {
    var c = this.__info().children || [], doc = docOf(this);
    for (var i = 0; i < c.length; i++) { var node = doc.__node(c[i]); if (node.Name === n) return node; }
    return null;
  };
  __prop(P, "ChildNodes", function () {
    var doc = docOf(this);
    return __list((this.__info().children || []).map(function (c) { return doc.__node(c); }));
  });
  __prop(P, "FirstChild", function () {
    var c = this.__info().children || [];
    return c.length ? docOf(this).__node(c[0]) : null;
  });
  __prop(P, "LastChild", function () {
    var c = this.__info().children || [];
    return c.length ? docOf(this).__node(c[c.length - 1]) : null;
  });
  __prop(P, "HasChildNodes", function () { return (this.__info().children || []).length > 0; });
  __prop(P, "InnerText", function () { return __str(docOf(this).__call("xmlNodeText", this.__id, 0)); });
  __prop(P, "InnerXml", function () { return __str(docOf(this).__call("xmlNodeText", this.__id, 1)); });
  __prop(P, "OuterXml", function () { return __str(docOf(this).__call("xmlNodeText", this.__id, 2)); });
}
__xmlMembers(XmlDocument.prototype, function (o) { return o; });
__xmlMembers(__XmlNode.prototype, function (o) { return o.__doc; });
XmlDocument.prototype.GetElementsByTagName = function (n) { return this.SelectNodes("//" + n); };
__prop(XmlDocument.prototype, "DocumentElement", function () { return this.FirstChild; });
__prop(XmlDocument.prototype, "Name", function () { return "#document"; });
XmlDocument.prototype.ToString = function () { return "System.Xml.XmlDocument"; };
var NodeP = __XmlNode.prototype;
NodeP.GetElementsByTagName = function (n) { return this.SelectNodes(".//" + n); };
NodeP.ToString = function () { return "System.Xml.XmlElement"; };
__prop(NodeP, "Name", function () { return __str(this.__info().name); });
__prop(NodeP, "LocalName", function () { return __str(this.__info().name); });
__prop(NodeP, "Value", function () { return this.InnerText; });
__prop(NodeP, "OwnerDocument", function () { return this.__doc; });
__prop(NodeP, "ParentNode", function () {
  var p = this.__info().parent;
  return p === undefined ? null : this.__doc.__node(p);
});
function __sibling(node, delta) {
  var parent = node.ParentNode;
  if (!parent) return null;
  var c = parent.__info().children || [], i = c.indexOf(node.__id);
  if (i < 0 || i + delta < 0 || i + delta >= c.length) return null;
  return node.__doc.__node(c[i + delta]);
}
__prop(NodeP, "NextSibling", function () { return __sibling(this, 1); });
__prop(NodeP, "PreviousSibling", function () { return __sibling(this, -1); });
__prop(NodeP, "Attributes", function () {
  var info = this.__info(), names = info.names || [], values = info.values || [];
  var attrs = names.map(function (n, i) { return __xmlAttr(n, values[i]); });
  var l = __list(attrs);
  l.Item = l.GetNamedItem = l.ItemOf = function (x) {
    if (typeof x === "number") return attrs[__range(x, attrs.length)];
    for (var i = 0; i < attrs.length; i++) if (attrs[i].Name === x) return attrs[i];
    return null;
  };
  return l;
});
NodeP.GetAttribute = function (n) {
  var info = this.__info(), names = info.names || [], i = names.indexOf(__str(n));
  return i < 0 ? "" : __str(info.values[i]);
};
NodeP.HasAttribute = function (n) { return (this.__info().names || []).indexOf(__str(n)) >= 0; };

// ---- Qualified names ----
var System = {
  XML: { XmlDocument: XmlDocument }, Xml: { XmlDocument: XmlDocument },
  Collections: { Generic: { Dictionary: Dictionary, List: List }, Hashtable: Dictionary, ArrayList: List },
  Threading: Threading, Text: { StringBuilder: StringBuilder },
  Math: Math, Convert: Convert, String: String, Int32: Integer, Int64: Long, Double: Double,
  Boolean: Boolean, DateTime: DateTime, TimeSpan: TimeSpan, Console: Console,
  Environment: Environment, Exception: Exception, ApplicationException: Exception,
  ArgumentException: Exception, InvalidOperationException: Exception, FormatException: Exception,
  StringComparison: StringComparison, StringComparer: StringComparer,
  StringSplitOptions: StringSplitOptions, Random: Random, Array: Array
};
